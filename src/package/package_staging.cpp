/*
 * Collects a package's content in a hidden folder inside the destination and moves it into place
 * at the end. create() makes the missing folders, an owner file and the staging folder; commit()
 * merges the staged tree into the destination, noting each path it places. Until commit() has
 * succeeded, the destructor removes the placed paths and the folders created; the staging folder
 * and its owner file go in either case.
 */
#include "package/package_staging.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "job/output_paths.h"
#include "util/display_text.h"
#include "util/exclusive_rename.h"
#include "util/file_io.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

std::unexpected<std::string> staging_fail(std::string message) { return std::unexpected(std::move(message)); }

std::string staged_parent_of(const std::string& path) {
  return std::string(path_parent_folder(path));
}

// Avoids a double slash under "/". merge() compares such a path with root_ as text, so both have
// to be built here.
std::string staged_child_of(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Errors are dropped because this runs in clean-up, where nobody could act on them. A path already
// gone is no error, and a link is removed without following it.
void remove_staged_tree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The names in a folder, sorted, so that the order of the moves (and so the
// names a clash gives) does not depend on the file system.
std::expected<std::vector<std::string>, std::string> sorted_names_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A failure to open the folder or to step on ends the loop with ec set, so the one check below
  // catches both and no partial list is returned.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().native());
  if (ec) return staging_fail(fmt::format("Cannot create folder '{}': {}", display_text(folder), ec.message()));
  std::sort(names.begin(), names.end());
  return names;
}

constexpr std::string_view kStagingPrefix = ".quobra-package-";
constexpr std::string_view kStagingLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kStagingRandomLength = 6;

std::string random_staging_name() {
  unsigned char bytes[kStagingRandomLength] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(::random());
  std::string name(kStagingPrefix);
  // Maps each byte onto the 62 letters and digits: 65 leaves 3 and gives 'D'.
  for (unsigned char b : bytes) name += kStagingLetters[b % kStagingLetters.size()];
  return name;
}

}  // namespace

// On a failure the local `staging` is dropped, and its destructor removes the folders made so far.
std::expected<PackageStaging, std::string> PackageStaging::create(const std::string& destination) {
  PackageStaging staging;
  staging.destination_ = destination;
  const std::string shown = display_text(destination);
  struct stat st {};
  if (::stat(destination.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return staging_fail(fmt::format("Destination '{}' is not a folder.", shown));
  } else {
    std::string path = destination;
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    std::vector<std::string> missing;
    // Climbs until something exists: for /a/b/c with only /a there, `missing` is /a/b/c, /a/b. The
    // loop below makes them in reverse, as a parent has to come first.
    for (std::string at = path; !at.empty() && ::stat(at.c_str(), &st) != 0; at = staged_parent_of(at)) {
      missing.push_back(at);
      if (at == "/") break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (::mkdir(it->c_str(), 0777) == 0) {
        // Only folders made here are noted; one that appeared meanwhile is used but not removed
        // later.
        staging.created_folders_.push_back(*it);
      } else if (errno != EEXIST) {
        return staging_fail(fmt::format("Cannot create destination '{}': {}", shown, os_error_text(errno)));
      }
    }
  }
  // The owner file comes first and goes last, so a staging folder of ours
  // never stands without it; a name taken (by chance, or planted) is never
  // used, another is drawn.
  int last_error = EEXIST;
  // Only a taken name is worth another draw; any other error, such as a missing permission, ends
  // the loop and is reported.
  for (int attempt = 0; attempt < 64 && last_error == EEXIST; ++attempt) {
    const std::string root = staged_child_of(destination, random_staging_name());
    const std::string owner_path = root + own_temporary_tag();
    auto owner = create_new_file(owner_path);
    if (!owner) {
      last_error = owner.error().os_errno();
      continue;
    }
    mark_as_being_written(owner->get());
    if (::mkdir(root.c_str(), 0700) != 0) {
      // Saved first, since closing and unlinking may change errno. The owner file is removed by
      // hand because `staging` does not know of it yet.
      last_error = errno;
      owner->reset();
      ::unlink(owner_path.c_str());
      continue;
    }
    // From here on the destructor looks after both the folder and its owner file.
    staging.root_ = root;
    staging.owner_path_ = owner_path;
    staging.owner_file_ = std::move(*owner);
    return staging;
  }
  return staging_fail(fmt::format("Cannot create destination '{}': {}", shown, os_error_text(last_error)));
}

PackageStaging::PackageStaging(PackageStaging&& other) noexcept
    : destination_(std::move(other.destination_)),
      root_(std::move(other.root_)),
      owner_path_(std::move(other.owner_path_)),
      owner_file_(std::move(other.owner_file_)),
      created_folders_(std::move(other.created_folders_)),
      placed_(std::move(other.placed_)),
      committed_(other.committed_) {
  // A moved-from string may still hold its text, so the paths are cleared; otherwise both
  // destructors would remove the same folder.
  other.root_.clear();
  other.owner_path_.clear();
  other.created_folders_.clear();
  other.placed_.clear();
  other.committed_ = true;  // nothing left to undo in the moved-from one
}

PackageStaging::~PackageStaging() {
  if (!committed_) undo();
  // The staging folder lies inside the destination, so it has to go before the rmdir calls below,
  // which fail on a folder that is not empty.
  if (!root_.empty()) remove_staged_tree(root_);
  owner_file_.reset();
  if (!owner_path_.empty()) ::unlink(owner_path_.c_str());
  if (committed_) return;
  // Innermost first; a folder that is not empty (someone else's files
  // arrived meanwhile) stays.
  for (auto it = created_folders_.rbegin(); it != created_folders_.rend(); ++it) ::rmdir(it->c_str());
}

void PackageStaging::undo() {
  // Removes what was placed rather than moving it back. Clearing the list makes the destructor's
  // later call do nothing.
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) remove_staged_tree(*it);
  placed_.clear();
}

std::expected<void, std::string> PackageStaging::commit() {
  if (auto merged = merge(root_, destination_); !merged) {
    undo();
    return merged;
  }
  // Set once everything has its place, so the destructor no longer undoes it. What is left in the
  // staging folder is at most the emptied folders that were merged into existing ones.
  committed_ = true;
  remove_staged_tree(root_);
  root_.clear();
  return {};
}

// Moves a folder in one rename when its name is free, and goes into it only when a folder already
// stands there. placed_ is shared by all levels, so a failure deep down lets commit() undo the
// whole merge.
std::expected<void, std::string> PackageStaging::merge(const std::string& from_folder, const std::string& to_folder) {
  auto names = sorted_names_in(from_folder);
  if (!names) return std::unexpected(names.error());
  for (const std::string& name : *names) {
    const std::string from = staged_child_of(from_folder, name);
    const std::string wanted = staged_child_of(to_folder, name);
    std::string to = wanted;
    struct stat st {};
    // lstat sees a link as itself, so a staged link to a folder is moved like a file. `folder` has
    // to be settled before st is used again for the destination.
    const bool folder = ::lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (::lstat(wanted.c_str(), &st) == 0) {
      if (folder) {
        // A folder of that name is filled; anything else there (a file, a
        // link, the staging folder itself) is neither replaced nor followed.
        if (!S_ISDIR(st.st_mode) || wanted == root_)
          return staging_fail(
              fmt::format("Cannot create folder '{}': {}", display_text(wanted), os_error_text(EEXIST)));
        if (auto merged = merge(from, wanted); !merged) return merged;
        continue;
      }
      to = make_unique_path(wanted);
    }
    auto moved = rename_without_replacing(from, to);
    // Files get one more try under a new name; a folder does not, since renaming it would move its
    // content elsewhere.
    if (!moved && !folder && moved.error().os_errno() == EEXIST) {
      // Taken since it was looked at: the next free name.
      to = make_unique_path(wanted);
      moved = rename_without_replacing(from, to);
    }
    if (!moved && folder)
      return staging_fail(fmt::format("Cannot create folder '{}': {}", display_text(to), moved.error().message()));
    if (!moved) return staging_fail(fmt::format("Cannot create '{}': {}", display_text(to), moved.error().message()));
    // Noted only after the move succeeded. An existing folder that was merely filled is not noted,
    // so undo() leaves it and its earlier content.
    placed_.push_back(std::move(to));
  }
  return {};
}

}  // namespace quobra
