#pragma once
// The selection rule shared by the list, print, extract and delete commands:
// no exclude pattern matches the stored name and, when names were given, one
// of them does. Both lists are compiled once, when the command starts, so
// the cost of a name does not grow with the number of plain names given.
// Immutable once built: any thread may ask it.

#include <string>
#include <string_view>
#include <vector>

#include "job/entry_patterns.h"

namespace quobra {

class NameSelection {
 public:
  // `empty_names_select` tells what an empty name list means: everything
  // (list, print, extract) or nothing (delete).
  NameSelection(const std::vector<std::string>& names, const std::vector<std::string>& excludes,
                bool empty_names_select = true);

  bool selects(std::string_view name) const;

 private:
  EntryPatterns names_;
  EntryPatterns excludes_;
  bool empty_names_select_;
};

}  // namespace quobra
