#pragma once
// Expands a wildcard path over the file system, one path component at a
// time, with the matcher of wildcard_match.h (case-sensitive, '*' and '?'
// also match a leading '.'). Components without wildcard characters are
// taken literally. The names of each folder are taken in byte order, so the
// result never depends on the order the system lists a folder in. Folders
// that cannot be read are passed over silently.

#include <string>
#include <string_view>
#include <vector>

namespace quobra {

struct WildcardExpansion {
  bool invalid = false;  // some component is no valid pattern
  std::vector<std::string> paths;
};

WildcardExpansion expand_wildcard_path(std::string_view pattern);

}  // namespace quobra
