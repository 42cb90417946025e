#include "oxtel/app/old_copies_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "desktop/shell_batching.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kCopyLifetime{86400};

std::optional<fs::path> checked_oxtel_in(const char* variable, bool must_be_absolute) {
  const char* base = std::getenv(variable);
  if (base == nullptr || *base == '\0') return std::nullopt;
  if (must_be_absolute && *base != '/') return std::nullopt;
  fs::path folder = fs::path(base) / "Oxtel";
  if (!prepare_spool_root(folder)) return std::nullopt;
  return folder;
}

std::chrono::system_clock::time_point modification_time(const struct stat& st) {
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                          nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

std::optional<fs::path> private_oxtel_folder() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') {
    if (auto folder = checked_oxtel_in("TMPDIR", false)) return folder;
  } else if (prepare_spool_root("/tmp/Oxtel")) {
    return fs::path("/tmp/Oxtel");
  }
  return checked_oxtel_in("XDG_RUNTIME_DIR", true);
}

void remove_stale_copies(const fs::path& folder, std::chrono::system_clock::time_point now) {
  // Listed through a descriptor opened without following a link, so the
  // entries looked at are those of the folder that was checked.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) continue;
    if (now - modification_time(st) > kCopyLifetime) stale.push_back(name);
  }
  ::closedir(listing);
  for (const std::string& name : stale) {
    std::error_code ec;
    // remove_all deletes links as links, inside the folder too.
    fs::remove_all(folder / name, ec);
  }
}

void clear_old_temporary_copies() {
  if (auto folder = private_oxtel_folder()) remove_stale_copies(*folder, std::chrono::system_clock::now());
}

}  // namespace quobra
