#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "util/display_text.h"
#include "settings/settings_text.h"
#include "util/file_io.h"
#include "util/owned_temporaries.h"
#include "util/user_folders.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

namespace fs = std::filesystem;


std::optional<std::string_view> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

enum class ReadState { Ok, Missing, Unusable };

struct FileBytes {
  ReadState state = ReadState::Missing;
  std::string bytes;
  mode_t mode = 0;
};

FileBytes read_file_bytes(const fs::path& path) {
  FileBytes result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.state = (errno == ENOENT || errno == ENOTDIR) ? ReadState::Missing : ReadState::Unusable;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxSettingsFileBytes) {
    ::close(fd);
    result.state = ReadState::Unusable;
    return result;
  }
  result.mode = st.st_mode & 07777;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || result.bytes.size() + static_cast<std::size_t>(got) > kMaxSettingsFileBytes) {
      ::close(fd);
      result.state = ReadState::Unusable;
      result.bytes.clear();
      return result;
    }
    if (got == 0) break;
    result.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  result.state = ReadState::Ok;
  return result;
}


// Writes through a temporary file beside the target and a rename, so that a
// reader in the other program never sees a half-written file and a failed
// write leaves the old one whole.
// On failure errno holds the cause.
bool replace_file(const fs::path& target, std::string_view bytes, std::optional<mode_t> keep_mode) {
  // A fresh temporary of our own: a file at a predictable name beside the
  // target is never truncated or moved over it.
  auto made = create_owned_temporary(target.string());
  if (!made) {
    errno = made.error().os_errno();
    return false;
  }
  const std::string tmp = std::move(made->path);
  FileHandle file = std::move(made->file);
  auto written = FdWriter(file.get()).write_all(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  bool ok = written.has_value();
  int cause = ok ? 0 : written.error().os_errno();
  if (ok && keep_mode && ::fchmod(file.get(), *keep_mode) != 0) {
    ok = false;
    cause = errno;
  }
  if (::close(file.release()) != 0 && ok) {
    ok = false;
    cause = errno;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    ok = false;
    cause = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    errno = cause;
  }
  return ok;
}

std::unexpected<SettingsWriteError> write_failure(SettingsWriteErrorKind kind, std::string message) {
  return std::unexpected(SettingsWriteError{kind, std::move(message)});
}

// The first entry of the key, read in blocks and stopping there: a file is
// never held whole to answer one key, and a line longer than an entry may be
// is skipped without being kept.
struct Lookup {
  ReadState state = ReadState::Missing;
  std::optional<std::string> value;
};

Lookup look_up_in_file(const fs::path& path, std::string_view key) {
  Lookup result;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.state = (errno == ENOENT || errno == ENOTDIR) ? ReadState::Missing : ReadState::Unusable;
    return result;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxSettingsFileBytes) {
    result.state = ReadState::Unusable;
    return result;
  }
  result.state = ReadState::Ok;
  // The longest entry and its CR; a line past that is too long to be one.
  constexpr std::size_t kKeptLine = kMaxSettingsLineBytes + 1;
  std::string line;
  bool overlong = false;
  std::vector<char> block(64 * 1024);
  std::uint64_t total = 0;
  auto finish_line = [&] {
    if (!overlong)
      if (auto value = settings_line_value(line, key)) result.value = std::string(*value);
    line.clear();
    overlong = false;
    return result.value.has_value();
  };
  for (;;) {
    ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || (total += static_cast<std::uint64_t>(got)) > kMaxSettingsFileBytes) {
      result = Lookup{ReadState::Unusable, std::nullopt};
      return result;
    }
    if (got == 0) break;
    std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    while (!bytes.empty()) {
      std::size_t end = bytes.find('\n');
      std::string_view piece = bytes.substr(0, end);
      if (!overlong) {
        if (line.size() + piece.size() > kKeptLine) {
          overlong = true;
          line.clear();
        } else {
          line.append(piece);
        }
      }
      if (end == std::string_view::npos) break;
      if (finish_line()) return result;
      bytes.remove_prefix(end + 1);
    }
  }
  if (!line.empty() || overlong) finish_line();
  return result;
}

// Values whose write found a file it could not take them, by file and key:
// the programs go on with what they chose rather than with what the file
// says, until a write of that key succeeds.
class UnsavedValues {
 public:
  std::optional<std::string> get(const fs::path& file, std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find({file.native(), std::string(key)});
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void keep(const fs::path& file, std::string_view key, std::string_view value, std::string message) {
    std::lock_guard lock(mutex_);
    values_[{file.native(), std::string(key)}] = std::string(value);
    notices_.try_emplace(file.native(), std::move(message));
  }
  void saved(const fs::path& file, std::string_view key) {
    std::lock_guard lock(mutex_);
    values_.erase({file.native(), std::string(key)});
  }
  std::optional<std::string> take_notice(const fs::path& file) {
    std::lock_guard lock(mutex_);
    auto it = notices_.find(file.native());
    if (it == notices_.end() || !it->second) return std::nullopt;
    return std::exchange(it->second, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::string> values_;
  // Per file: the first failure's message until it is taken, then nothing.
  std::map<std::string, std::optional<std::string>> notices_;
};

UnsavedValues& unsaved_values() {
  static UnsavedValues values;
  return values;
}

}  // namespace

std::optional<fs::path> settings_path() {
  if (auto explicit_path = env_value("QUOBRA_GUI_SETTINGS"); explicit_path && is_valid_utf8(*explicit_path)) {
    return fs::path(std::string(*explicit_path));
  }
  if (auto config = base_directory("XDG_CONFIG_HOME")) return fs::path(*config) / "quobra" / "settings.txt";
  if (auto home = home_folder()) return fs::path(*home) / ".config" / "quobra" / "settings.txt";
  return std::nullopt;
}

std::optional<std::string> settings_get(std::string_view key) {
  auto path = settings_path();
  if (!path || path->empty()) return std::nullopt;
  if (auto own = unsaved_values().get(*path, key)) return own;
  Lookup found = look_up_in_file(*path, key);
  return found.state == ReadState::Ok ? std::move(found.value) : std::nullopt;
}

SettingsWriteResult settings_set(std::string_view key, std::string_view value) {
  // Checked before anything is touched, so a refused value leaves no trace.
  switch (settings_entry_fault(key, value)) {
    case SettingsEntryFault::None: break;
    case SettingsEntryFault::LineBreak:
      return write_failure(SettingsWriteErrorKind::LineBreak,
                           fmt::format("The setting \"{}\" was not saved: it holds a line break.", display_text(key)));
    case SettingsEntryFault::NotText:
      return write_failure(SettingsWriteErrorKind::NotText,
                           fmt::format("The setting \"{}\" was not saved: it is not UTF-8 text.", display_text(key)));
    case SettingsEntryFault::TooLong:
      return write_failure(SettingsWriteErrorKind::TooLong,
                           fmt::format("The setting \"{}\" was not saved: it is longer than {} bytes.",
                                       display_text(key), kMaxSettingsLineBytes));
  }
  auto path = settings_path();
  if (!path || path->empty()) {
    return write_failure(SettingsWriteErrorKind::NoFile, "No settings file: none of QUOBRA_GUI_SETTINGS, XDG_CONFIG_HOME and HOME is set.");
  }
  // The value stays in use for this process even though the file cannot take
  // it; the first such failure is what settings_unsaved_notice() tells.
  auto not_saved = [&](SettingsWriteErrorKind kind, std::string_view why) {
    std::string message = fmt::format("Cannot write the settings file '{}': {}", display_text(path->native()), why);
    unsaved_values().keep(*path, key, value, message);
    return write_failure(kind, std::move(message));
  };
  std::error_code ec;
  // Write to the file a link points at, not over the link itself.
  fs::path target = *path;
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) return not_saved(SettingsWriteErrorKind::WriteFailed, "its link cannot be followed");
    target = resolved;
  }
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  FileBytes file = read_file_bytes(target);
  // A file we cannot read whole is left alone rather than replaced by one line.
  if (file.state == ReadState::Unusable)
    return not_saved(SettingsWriteErrorKind::FileUnreadable, "the existing file cannot be read");
  // Lines the reader skips are carried over unchanged.
  std::string text = settings_text_with(file.bytes, key, value);
  std::optional<mode_t> keep_mode;
  if (file.state == ReadState::Ok) keep_mode = file.mode;
  if (!replace_file(target, text, keep_mode))
    return not_saved(SettingsWriteErrorKind::WriteFailed, "the new file could not be put in place");
  unsaved_values().saved(*path, key);
  return {};
}

std::optional<std::string> settings_unsaved_notice() {
  auto path = settings_path();
  if (!path || path->empty()) return std::nullopt;
  return unsaved_values().take_notice(*path);
}

std::expected<void, std::string> replace_file_contents(const fs::path& target, std::string_view bytes) {
  if (replace_file(target, bytes, std::nullopt)) return {};
  return std::unexpected(std::system_category().message(errno));
}

std::string settings_destination() {
  if (auto stored = settings_get("destination")) {
    if (!is_blank_setting_text(*stored)) return *stored;
  }
  return display_text(default_destination_folder().native());
}

fs::path default_destination_folder() {
  if (auto home = home_folder()) {
    fs::path home_path{*home};
    std::error_code ec;
    fs::path desktop = home_path / "Desktop";
    if (fs::is_directory(desktop, ec)) return desktop;
    return home_path;
  }
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  if (ec || current.empty()) return fs::path(".");
  return current;
}

}  // namespace quobra
