/*
 * Takes back recorded names, newest first, after comparing each one's present device and inode
 * with those noted.
 */
#include "util/placed_names.h"

#include <unistd.h>

namespace quobra {

void PlacedNames::remove() {
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
    // lstat looks at the name itself, so a symbolic link put there does not pass for its target.
    struct stat st {};
    if (::lstat(it->path.c_str(), &st) == 0 && st.st_dev == it->device && st.st_ino == it->inode)
      ::unlink(it->path.c_str());
  }
  // Lets the destructor run this again without effect.
  placed_.clear();
}

}  // namespace quobra
