/*
 * Builds the path for an entry's file, refuses one that leads through a symbolic link, and finds a
 * free numbered name beside a given path. It only looks at the disk and creates nothing, so a name
 * it returns is not reserved for the caller.
 */
#include "job/output_paths.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "util/display_text.h"
#include "util/path_parts.h"

namespace quobra {

std::string join_path_components(const std::string& base, const std::vector<std::string>& components) {
  std::string path = base;
  for (const auto& c : components) path = path_joined(path, c);
  return path;
}

std::expected<void, std::string> check_no_symlink_in_path(const std::string& base,
                                                          const std::vector<std::string>& components) {
  std::string path = base;
  for (const auto& c : components) {
    path = join_path_components(path, {c});
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) return std::unexpected(fmt::format("'{}' is a symbolic link", display_text(path)));
  }
  return {};
}

std::string make_unique_path(const std::string& path) {
  const std::string folder(path_folder_prefix(path));
  const std::string file(path_last_component(path));
  std::size_t dot = file.rfind('.');
  std::string stem = file, ext;
  // A leading dot starts no extension: ".bashrc" stays whole and becomes ".bashrc (1)".
  if (dot != std::string::npos && dot != 0) {
    stem = file.substr(0, dot);
    ext = file.substr(dot);
  }
  stem = display_text(stem);
  ext = display_text(ext);
  for (int n = 1; n <= 9999; ++n) {
    std::string name = fmt::format("{} ({}){}", stem, n, ext);
    std::string candidate = folder + name;
    struct stat st {};
    // On a link to nowhere stat fails but lstat still finds the link, so that name counts as
    // taken.
    if (::stat(candidate.c_str(), &st) != 0 && ::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
  return path;
}

}  // namespace quobra
