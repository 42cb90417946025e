/*
 * Turns a wildcard path into the paths that exist for it. The pattern is cut at its slashes and
 * its wildcard components compiled first, so an invalid one ends the call before the file system
 * is touched. Then a list of base paths is carried through the components: each round looks up or
 * matches one component under every base and hands the survivors to the next.
 */
#include "adders/wildcard_expand.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "adders/input_gathering.h"
#include "job/wildcard_match.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

struct Component {
  std::string text;
  std::optional<WildcardPattern> pattern;  // set when text holds wildcards
};

// stat follows symbolic links, so a link to a folder is walked like the folder.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the link itself, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The sorted names in a folder matching the pattern; none when it cannot be
// read.
std::vector<std::string> matching_names(const std::string& folder, const WildcardPattern& pattern) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (pattern.matches(name)) names.emplace_back(name);
  }
  ::closedir(dir);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return compare_entry_names(a, b); });
  return names;
}

}  // namespace

WildcardExpansion expand_wildcard_path(std::string_view pattern) {
  WildcardExpansion result;
  std::vector<Component> components;
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t end = pattern.find('/', start);
    if (end == std::string_view::npos) end = pattern.size();
    std::string_view piece = pattern.substr(start, end - start);
    start = end + 1;
    // Leading, doubled and trailing slashes give empty pieces, dropped here: "docs//s*" becomes
    // docs and s*.
    if (piece.empty()) continue;
    Component component{std::string(piece), std::nullopt};
    if (has_wildcard_chars(piece)) {
      component.pattern = WildcardPattern::compile(piece);
      if (!component.pattern) {
        result.invalid = true;
        return result;
      }
    }
    components.push_back(std::move(component));
  }
  const bool folders_only = !pattern.empty() && pattern.back() == '/';

  // The empty base stands for the working directory, which matching_names opens as ".".
  std::vector<std::string> current = {pattern.starts_with('/') ? "/" : ""};
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    std::vector<std::string> next;
    for (const auto& base : current) {
      std::vector<std::string> found;
      if (components[i].pattern) {
        for (auto& name : matching_names(base, *components[i].pattern)) found.push_back(path_joined(base, name));
      } else if (std::string path = path_joined(base, components[i].text); exists(path)) {
        found.push_back(std::move(path));
      }
      // The next component is looked up inside these paths, so plain files survive only the last
      // round.
      for (auto& path : found)
        if ((!last || folders_only) ? is_folder(path) : true) next.push_back(std::move(path));
    }
    current = std::move(next);
  }
  // Without components, as for "/", the loop never ran and the start value would pass for a match.
  if (components.empty()) current.clear();
  result.paths = std::move(current);
  return result;
}

}  // namespace quobra
