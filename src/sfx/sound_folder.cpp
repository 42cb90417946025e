#include "sfx/sound_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "util/file_io.h"

namespace quobra {

namespace {

std::string wav_name(std::size_t index) { return fmt::format("{}.wav", kUiSoundNames[index]); }

std::unexpected<std::string> failed(std::string_view step, const std::string& path, int err) {
  return std::unexpected(fmt::format("{} '{}': {}", step, path, os_error_text(err)));
}

// A folder of this user's that nobody else may enter or change.
bool is_private_folder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Opens the folder itself, never a link in its place.
FileHandle open_folder(const std::string& path) {
  return FileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder open and checked: a private folder of this user's and, when
// one is named, the very folder checked before.
FileHandle open_checked_folder(const SoundFiles& files) {
  FileHandle folder = open_folder(files.folder);
  struct stat st {};
  if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !is_private_folder(st) || st.st_dev != files.device ||
      st.st_ino != files.inode)
    return {};
  return folder;
}

// True when name in the folder is this user's regular file, written by no
// one else, holding exactly the image.
bool holds_image(int folder, const std::string& name, std::span<const std::uint8_t> image) {
  FileHandle file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file.valid() || ::fstat(file.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0 ||
      static_cast<std::uint64_t>(st.st_size) != image.size())
    return false;
  std::uint8_t buffer[16384];
  std::size_t compared = 0;
  for (;;) {
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return compared == image.size();
    const auto n = static_cast<std::size_t>(got);
    if (compared + n > image.size() || std::memcmp(buffer, image.data() + compared, n) != 0) return false;
    compared += n;
  }
}

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes, const std::string& shown) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return failed("Write error on", shown, wrote < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

// A name no other writer uses at the same time: this process, a counter and
// the clock; O_EXCL settles any clash.
std::string private_part_name(const std::string& name) {
  static std::atomic<std::uint64_t> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return fmt::format(".{}.{}-{}-{}.part", name, ::getpid(), counter.fetch_add(1), now);
}

// Writes the image under a private name and renames it over name, so that a
// reader never meets a half-written file.
std::expected<void, std::string> replace_with_image(int folder, const std::string& shown_folder,
                                                    const std::string& name, std::span<const std::uint8_t> image) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string part = private_part_name(name);
    FileHandle file(::openat(folder, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() && errno == EEXIST) continue;
    const std::string shown = fmt::format("{}/{}", shown_folder, name);
    if (!file.valid()) return failed("Cannot create", shown, errno);
    auto written = write_all(file.get(), image, shown);
    int closed = ::close(file.release());
    if (written && closed != 0) written = failed("Write error on", shown, errno);
    if (written && ::renameat(folder, part.c_str(), folder, name.c_str()) != 0)
      written = failed("Cannot rename into", shown, errno);
    if (!written) ::unlinkat(folder, part.c_str(), 0);
    return written;
  }
  return std::unexpected(fmt::format("Cannot create a file in '{}'", shown_folder));
}

// The twelve files checked or written in the open folder.
std::expected<SoundFiles, std::string> fill_folder(const std::string& path, int folder, const struct stat& st,
                                                   const SoundImages& images, bool private_to_this_run) {
  SoundFiles files;
  files.folder = path;
  files.device = st.st_dev;
  files.inode = st.st_ino;
  files.private_to_this_run = private_to_this_run;
  for (std::size_t i = 0; i < kUiSoundCount; ++i) {
    const std::string name = wav_name(i);
    files.paths[i] = fmt::format("{}/{}", path, name);
    if (holds_image(folder, name, images[i])) continue;
    if (auto written = replace_with_image(folder, path, name, images[i]); !written) {
      if (private_to_this_run) remove_private_sound_folder(files);
      return std::unexpected(std::move(written.error()));
    }
  }
  return files;
}

// The user's folder, made when missing; nothing when it is not safe to use.
std::optional<std::expected<SoundFiles, std::string>> use_user_folder(const std::string& path,
                                                                      const SoundImages& images) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  FileHandle folder = open_folder(path);
  struct stat st {};
  if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !is_private_folder(st)) return std::nullopt;
  return fill_folder(path, folder.get(), st, images, false);
}

}  // namespace

std::string user_sound_folder(const std::string& temp_root) {
  const std::string root = temp_root.empty() ? std::string("/tmp") : temp_root;
  return fmt::format("{}/quobra-sfx-{}", root, ::geteuid());
}

std::expected<SoundFiles, std::string> write_sound_files(const std::string& temp_root, const SoundImages& images) {
  const std::string root = temp_root.empty() ? std::string("/tmp") : temp_root;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);  // an existing folder is fine
  if (auto shared = use_user_folder(user_sound_folder(root), images)) return std::move(*shared);

  // Someone else holds the name, or it is not private: this run keeps its
  // sounds to itself and takes them away when it ends.
  std::string pattern = user_sound_folder(root) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(fmt::format("Cannot create a sounds folder in '{}': {}", root, os_error_text(errno)));
  FileHandle folder = open_folder(pattern);
  struct stat st {};
  if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !is_private_folder(st)) {
    ::rmdir(pattern.c_str());
    return std::unexpected(fmt::format("Cannot use the sounds folder '{}'", pattern));
  }
  return fill_folder(pattern, folder.get(), st, images, true);
}

bool ensure_sound_file(const SoundFiles& files, std::size_t index, std::span<const std::uint8_t> image) {
  if (index >= kUiSoundCount) return false;
  FileHandle folder = open_checked_folder(files);
  if (!folder.valid()) return false;
  const std::string name = wav_name(index);
  if (holds_image(folder.get(), name, image)) return true;
  return replace_with_image(folder.get(), files.folder, name, image).has_value();
}

void remove_private_sound_folder(const SoundFiles& files) {
  if (!files.private_to_this_run || files.folder.empty()) return;
  FileHandle folder = open_checked_folder(files);
  if (!folder.valid()) return;
  for (std::size_t i = 0; i < kUiSoundCount; ++i) ::unlinkat(folder.get(), wav_name(i).c_str(), 0);
  // Fails, and leaves the folder, when anything else was put in it.
  ::rmdir(files.folder.c_str());
}

}  // namespace quobra
