#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "util/display_text.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

namespace fs = std::filesystem;

// A settings file holds a handful of short lines; anything far larger is not
// ours to load into memory, and is left untouched by writes as well.
constexpr std::size_t kMaxSettingsBytes = 16u << 20;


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
    result.state = errno == ENOENT ? ReadState::Missing : ReadState::Unusable;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > kMaxSettingsBytes) {
    ::close(fd);
    result.state = ReadState::Unusable;
    return result;
  }
  result.mode = st.st_mode & 07777;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || result.bytes.size() + static_cast<std::size_t>(got) > kMaxSettingsBytes) {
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

// Splits at LF and drops one CR before each LF; a final LF does not start a
// further line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
    // A last line with CR but no LF is read the same way, so that a rewrite
    // (which adds the LF) never changes what the line says.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// True when the line holds nothing but Unicode white space. Bytes that are not
// valid UTF-8 count as content, so such a line is never dropped.
bool is_blank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    auto b = static_cast<unsigned char>(line[i]);
    char32_t c = 0;
    std::size_t length = 0;
    if (b < 0x80) {
      c = b;
      length = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      length = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      length = 3;
    } else {
      return false;  // no white space lies beyond the 3-byte range
    }
    if (i + length > line.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto cont = static_cast<unsigned char>(line[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!is_unicode_space(c)) return false;
    i += length;
  }
  return true;
}

// The line begins with the exact bytes key + "=".
bool is_line_of(std::string_view line, std::string_view key) {
  return line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=';
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Writes through a temporary file beside the target and a rename, so that a
// reader in the other program never sees a half-written file and a failed
// write leaves the old one whole.
// On failure errno holds the cause.
bool replace_file(const fs::path& target, std::string_view bytes, std::optional<mode_t> keep_mode) {
  fs::path tmp = target;
  tmp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  if (ok && keep_mode) ok = ::fchmod(fd, *keep_mode) == 0;
  int cause = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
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

bool has_line_break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::optional<fs::path> settings_path() {
  if (auto explicit_path = env_value("QUOBRA_GUI_SETTINGS"); explicit_path && is_valid_utf8(*explicit_path)) {
    return fs::path(std::string(*explicit_path));
  }
  if (auto config = env_value("XDG_CONFIG_HOME"); config && !config->empty()) {
    return fs::path(std::string(*config)) / "quobra" / "settings.txt";
  }
  if (auto home = env_value("HOME")) {
    return fs::path(std::string(*home)) / ".config" / "quobra" / "settings.txt";
  }
  return std::nullopt;
}

std::optional<std::string> settings_value_in(std::string_view text, std::string_view key) {
  for (std::string_view line : split_lines(text)) {
    if (is_line_of(line, key)) {
      return std::string(line.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

std::string settings_text_with(std::string_view text, std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + 2);
  for (std::string_view line : split_lines(text)) {
    if (is_line_of(line, key) || is_blank(line)) continue;
    out.append(line);
    out.push_back('\n');
  }
  out.append(key);
  out.push_back('=');
  out.append(value);
  out.push_back('\n');
  return out;
}

std::optional<std::string> settings_get(std::string_view key) {
  auto path = settings_path();
  if (!path || path->empty()) return std::nullopt;
  FileBytes file = read_file_bytes(*path);
  if (file.state != ReadState::Ok || !is_valid_utf8(file.bytes)) return std::nullopt;
  return settings_value_in(file.bytes, key);
}

SettingsWriteResult settings_set(std::string_view key, std::string_view value) {
  // Checked before anything is touched, so a refused value leaves no trace.
  if (has_line_break(key) || has_line_break(value)) {
    return write_failure(SettingsWriteErrorKind::LineBreak,
                         fmt::format("The setting \"{}\" was not saved: it holds a line break.", display_text(key)));
  }
  auto path = settings_path();
  if (!path || path->empty()) {
    return write_failure(SettingsWriteErrorKind::NoFile, "No settings file: none of QUOBRA_GUI_SETTINGS, XDG_CONFIG_HOME and HOME is set.");
  }
  auto cannot_write = [&](std::string_view why) {
    return write_failure(SettingsWriteErrorKind::WriteFailed,
                         fmt::format("Cannot write the settings file '{}': {}", display_text(path->native()), why));
  };
  std::error_code ec;
  // Write to the file a link points at, not over the link itself.
  fs::path target = *path;
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (ec) return cannot_write("its link cannot be followed");
    target = resolved;
  }
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  FileBytes file = read_file_bytes(target);
  // A file we cannot read whole is left alone rather than replaced by one line.
  if (file.state == ReadState::Unusable) return cannot_write("the existing file cannot be read");
  // Bytes that are not UTF-8 are carried over unchanged, line by line.
  std::string text = settings_text_with(file.bytes, key, value);
  std::optional<mode_t> keep_mode;
  if (file.state == ReadState::Ok) keep_mode = file.mode;
  if (!replace_file(target, text, keep_mode)) return cannot_write("the new file could not be put in place");
  return {};
}

std::expected<void, std::string> replace_file_contents(const fs::path& target, std::string_view bytes) {
  if (replace_file(target, bytes, std::nullopt)) return {};
  return std::unexpected(std::system_category().message(errno));
}

std::string settings_destination() {
  if (auto stored = settings_get("destination")) {
    if (!is_blank(*stored)) return *stored;
  }
  return display_text(default_destination_folder().native());
}

fs::path default_destination_folder() {
  if (auto home = env_value("HOME")) {
    fs::path home_path{std::string(*home)};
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
