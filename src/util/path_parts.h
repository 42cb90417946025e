#pragma once
// A path split at its last '/', and a name joined to a folder, as text:
// nothing here looks at the file system, and no function strips trailing
// '/' (a caller that means "a/" as "a" strips them first). The views point
// into the path given.

#include <optional>
#include <string>
#include <string_view>

namespace quobra {

// After the last '/'; the whole path when it has none ("a/b" gives "b", "a/"
// and "/" give "").
inline std::string_view path_last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Up to and including the last '/', what path_last_component() leaves; empty
// when the path has none.
inline std::string_view path_folder_prefix(std::string_view path) {
  return path.substr(0, path.size() - path_last_component(path).size());
}

// Before the last '/', with no root kept ("/a" gives ""), as a stored name
// names its folder; none when the path has no '/'.
inline std::optional<std::string_view> path_before_last_slash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return path.substr(0, slash);
}

// The folder a path lies in: before the last '/', "/" when that '/' leads the
// path; empty when it has none.
inline std::string_view path_parent_folder(std::string_view path) {
  const std::optional<std::string_view> before = path_before_last_slash(path);
  if (!before) return {};
  return before->empty() ? path.substr(0, 1) : *before;
}

// The same, with "." (the current folder) for a path without '/'.
inline std::string_view path_parent_folder_or_dot(std::string_view path) {
  return path.find('/') == std::string_view::npos ? std::string_view(".") : path_parent_folder(path);
}

// `name` inside `folder`: one '/' between them unless the folder ends with
// one already, and the bare name for an empty folder ("" and "a" give "a",
// "/" and "a" give "/a").
inline std::string path_joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !path.ends_with('/')) path += '/';
  path += name;
  return path;
}

}  // namespace quobra
