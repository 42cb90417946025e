#pragma once
// The selection rule shared by the list, print and delete commands: no
// exclude pattern matches the stored name and, when names were given, one of
// them does. Patterns come first in every match.

#include <string>
#include <string_view>
#include <vector>

#include "job/entry_names.h"

namespace quobra {

inline bool any_pattern_matches(const std::vector<std::string>& patterns, std::string_view name) {
  for (const auto& pattern : patterns)
    if (match_entry_name(pattern, name)) return true;
  return false;
}

// `empty_names_select` tells what an empty name list means: everything (list,
// print) or nothing (delete).
inline bool selected_by_patterns(const std::vector<std::string>& names, const std::vector<std::string>& excludes,
                                 std::string_view name, bool empty_names_select = true) {
  if (any_pattern_matches(excludes, name)) return false;
  if (names.empty()) return empty_names_select;
  return any_pattern_matches(names, name);
}

}  // namespace quobra
