#pragma once
// The names a run gave to files it made, each with the file it gave it, so
// that a run that fails after naming some can take them back: unless kept,
// they are removed, the last given first, each only while it still holds
// that very file (the same device and inode). A name that another program
// took over meanwhile stays the other's. Not copied; one thread.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace quobra {

class PlacedNames {
 public:
  PlacedNames() = default;
  ~PlacedNames() { remove(); }
  PlacedNames(const PlacedNames&) = delete;
  PlacedNames& operator=(const PlacedNames&) = delete;

  // `path` now names the file whose status is `file`.
  void add(std::string path, const struct stat& file) { placed_.push_back({std::move(path), file.st_dev, file.st_ino}); }
  // Everything named so far stays.
  void keep() { placed_.clear(); }
  // Takes every name back now, as the drop would.
  void remove();

 private:
  struct Placed {
    std::string path;
    dev_t device;
    ino_t inode;
  };
  std::vector<Placed> placed_;  // in the order given
};

}  // namespace quobra
