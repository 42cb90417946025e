/*
 * Decides whether a stored name is selected by testing it against two compiled pattern lists.
 */
#include "job/name_selection.h"

namespace quobra {

NameSelection::NameSelection(const std::vector<std::string>& names, const std::vector<std::string>& excludes,
                             bool empty_names_select)
    : names_(names), excludes_(excludes), empty_names_select_(empty_names_select) {}

bool NameSelection::selects(std::string_view name) const {
  // Excludes go first, so they win over a matching name.
  if (excludes_.any_matches(name)) return false;
  if (names_.empty()) return empty_names_select_;
  return names_.any_matches(name);
}

}  // namespace quobra
