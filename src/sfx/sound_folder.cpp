#include "sfx/sound_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "util/file_io.h"

namespace quobra {

namespace {

std::expected<void, std::string> write_exclusive(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return std::unexpected(fmt::format("Cannot create '{}': {}", path, std::strerror(errno)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return std::unexpected(fmt::format("Write error on '{}': {}", path, std::strerror(errno)));
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(file.release()) != 0)
    return std::unexpected(fmt::format("Write error on '{}': {}", path, std::strerror(errno)));
  return {};
}

}  // namespace

std::expected<SoundFiles, std::string> write_sound_files(
    const std::string& temp_root, const std::array<std::vector<std::uint8_t>, kUiSoundCount>& images) {
  const std::string root = temp_root.empty() ? std::string("/tmp") : temp_root;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);  // an existing folder is fine
  std::string pattern = fmt::format("{}/quobra-sfx-{}-XXXXXX", root, ::getpid());
  if (::mkdtemp(pattern.data()) == nullptr)
    return std::unexpected(fmt::format("Cannot create a sounds folder in '{}': {}", root, std::strerror(errno)));
  SoundFiles files;
  files.folder = pattern;
  for (std::size_t i = 0; i < kUiSoundCount; ++i) {
    files.paths[i] = fmt::format("{}/{}.wav", files.folder, kUiSoundNames[i]);
    if (auto written = write_exclusive(files.paths[i], images[i]); !written)
      return std::unexpected(std::move(written.error()));
  }
  return files;
}

}  // namespace quobra
