#include "oxtel/app/old_copies_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "oxtel/model/open_copy_folder.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kCopyLifetime{86400};

std::chrono::system_clock::time_point modification_time(const struct stat& st) {
  using namespace std::chrono;
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                          nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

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
  if (auto folder = private_open_copy_root()) remove_stale_copies(*folder, std::chrono::system_clock::now());
}

}  // namespace quobra
