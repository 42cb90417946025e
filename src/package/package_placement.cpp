#include "package/package_placement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "job/output_paths.h"
#include "util/display_text.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

// A name taken again between the search for a free one and the link (a
// second opening into the same folder) draws the next; the bound only
// stops a folder that fills as fast as names are drawn.
constexpr int kMaxNameAttempts = 64;

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

PackagePlacement::~PackagePlacement() {
  if (kept_) return;
  // A file that took the name since (the user's) is not ours to remove.
  placed_.remove();
  // Innermost first; a folder that is not empty (someone else's files
  // arrived meanwhile) stays.
  for (auto it = created_folders_.rbegin(); it != created_folders_.rend(); ++it) ::rmdir(it->c_str());
}

std::expected<void, std::string> PackagePlacement::open_destination() {
  const std::string shown = display_text(destination_);
  struct stat st {};
  if (::stat(destination_.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return std::unexpected(fmt::format("Destination '{}' is not a folder.", shown));
    return {};
  }
  if (auto ec = make_folders(destination_))
    return std::unexpected(fmt::format("Cannot create destination '{}': {}", shown, ec.message()));
  return {};
}

std::error_code PackagePlacement::make_folders(const std::string& folder) {
  const std::string path = without_trailing_slashes(folder);
  struct stat st {};
  std::vector<std::string> missing;
  std::string at = path;
  for (; !at.empty() && ::stat(at.c_str(), &st) != 0; at = std::string(path_parent_folder(at))) {
    missing.push_back(at);
    if (at == "/") break;
  }
  if (missing.empty() && !S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::file_exists);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      created_folders_.push_back(*it);
      continue;
    }
    const int error = errno;
    // Made meanwhile by someone else: used, but not ours to remove.
    if (error == EEXIST && ::stat(it->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return std::error_code(error, std::generic_category());
  }
  return {};
}

IoResult<std::string> PackagePlacement::place(StagedFile& file) {
  // The file's identity, to know it again when undoing: an unnamed file
  // keeps its descriptor until published, a named temporary has its name.
  struct stat st {};
  const bool known = file.fd() >= 0 ? ::fstat(file.fd(), &st) == 0 : ::lstat(file.temporary_path().c_str(), &st) == 0;
  const std::string wanted = file.target();
  auto placed = file.publish(Placement::KeepExisting);
  for (int attempt = 1; !placed && placed.error().os_errno() == EEXIST && attempt < kMaxNameAttempts; ++attempt)
    placed = file.publish_as(make_unique_path(wanted), Placement::KeepExisting);
  if (!placed) return io_fail(placed.error());
  if (known) placed_.add(file.target(), st);
  return file.target();
}

}  // namespace quobra
