#pragma once
// What one package opening puts into its destination, and its removal when
// the opening fails or is cancelled. Folders are created as the records
// come; each file is written without a name in its final folder
// (StagedFile) and takes its name only once whole and checked, never over
// anything that stands there: a taken name gives the first free
// "name (N).ext". The placement remembers the folders it created and the
// files it placed, nothing else. Dropped without keep(), it removes those
// files (each only while its name still holds the file placed) and then
// those folders, innermost first and only while empty, so the destination
// is as it was. A killed opening leaves only whole files of the package and
// folders: the file being written has no name yet. One thread; not copied
// or moved.

#include <expected>
#include <string>
#include <system_error>
#include <vector>

#include "job/staged_file.h"
#include "util/placed_names.h"

namespace quobra {

class PackagePlacement {
 public:
  explicit PackagePlacement(std::string destination) : destination_(std::move(destination)) {}
  PackagePlacement(const PackagePlacement&) = delete;
  PackagePlacement& operator=(const PackagePlacement&) = delete;
  ~PackagePlacement();

  // Creates the destination with its missing parents (0777 before the
  // umask). Failures: "Destination '{}' is not a folder." or "Cannot create
  // destination '{}': {}".
  std::expected<void, std::string> open_destination();

  // Creates `folder` with its missing parents; a folder that stands there is
  // used as it is. An existing non-folder of that name is "File exists".
  std::error_code make_folders(const std::string& folder);

  // Gives the whole, sealed file its target's name, or the first free
  // "name (N).ext" beside it when something holds that name. The path it
  // took, or the failure of the last attempt (the file then still unnamed).
  IoResult<std::string> place(StagedFile& file);

  // The opening succeeded: everything placed stays.
  void keep() {
    kept_ = true;
    placed_.keep();
  }

 private:
  std::string destination_;
  std::vector<std::string> created_folders_;  // outermost first
  PlacedNames placed_;                        // the files, in order
  bool kept_ = false;
};

}  // namespace quobra
