#pragma once
// Where an opening package writes before its body has passed: a hidden
// folder inside the destination (".quobra-package-XXXXXX", private to the
// user), holding the package's tree as it will stand. commit() moves that
// tree into the destination once everything was read and checked; dropping
// the staging without a commit removes it with everything in it, and also
// the folders it created for the destination itself, so a failed or
// cancelled opening leaves the destination as it was, folders included.
// Beside the folder stands its owner file, "{folder name}.quobra-{pid}.tmp",
// marked as being written for as long as the staging lives. A killed
// opening leaves both behind, and they stay: a later opening cannot prove
// that a folder of that form is not the user's own, so it removes nothing
// it did not make itself. One thread; move-only.

#include <expected>
#include <string>
#include <vector>

#include "util/file_io.h"

namespace quobra {

class PackageStaging {
 public:
  // Creates the destination with its missing parents (0777 before the umask)
  // and the staging folder inside it. Failures:
  // "Destination '{}' is not a folder." or "Cannot create destination '{}': {}".
  static std::expected<PackageStaging, std::string> create(const std::string& destination);

  PackageStaging(PackageStaging&& other) noexcept;
  PackageStaging& operator=(PackageStaging&&) = delete;
  PackageStaging(const PackageStaging&) = delete;
  PackageStaging& operator=(const PackageStaging&) = delete;
  ~PackageStaging();

  // The folder that stands in for the destination while the body is read.
  const std::string& root() const { return root_; }

  // Moves the staged tree into the destination: a folder that exists there
  // already is reused and filled, a file whose name is taken gets the first
  // free "name (N).ext", and nothing that stands there is replaced or
  // followed. On a failure ("Cannot create '{}': {}" or "Cannot create folder
  // '{}': {}" with the final path) what was moved goes again, and the
  // destination is as it was once this is dropped.
  std::expected<void, std::string> commit();

 private:
  PackageStaging() = default;
  std::expected<void, std::string> merge(const std::string& from_folder, const std::string& to_folder);
  void undo();

  std::string destination_;
  std::string root_;  // empty once gone
  std::string owner_path_;  // the owner file, empty once gone
  FileHandle owner_file_;  // holds the mark while the staging lives
  std::vector<std::string> created_folders_;  // the destination and its parents made here, outermost first
  std::vector<std::string> placed_;  // what commit moved into the destination, in order
  bool committed_ = false;
};

}  // namespace quobra
