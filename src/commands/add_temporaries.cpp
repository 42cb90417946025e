/*
 * Picks out the leftover temporaries of one output: the folder search hands each candidate stem to
 * the name test here, and the names that pass come back joined to the folder as paths.
 */
#include "commands/add_temporaries.h"

#include "split/volume_format.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"

namespace quobra {

bool is_add_temporary_stem(std::string_view output_name, std::string_view stem) {
  if (stem == output_name || is_later_volume_name(output_name, stem)) return true;
  if (!stem.starts_with(output_name)) return false;
  std::string_view rest = stem.substr(output_name.size());
  if (rest == kSfxBuildSuffix) return true;
  constexpr std::string_view kPart = ".part";
  // A bare ".part" has no number and is refused; after it nothing but digits may follow, so
  // "x.qob.part15" passes and "x.qob.partA" does not.
  if (!rest.starts_with(kPart) || rest.size() == kPart.size()) return false;
  return rest.substr(kPart.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<std::string> find_add_leftovers(const std::string& output_path) {
  const std::string folder(path_parent_folder(output_path));
  const std::string_view output_name = path_last_component(output_path);
  std::vector<std::string> found;
  for (const std::string& name :
       find_stale_temporaries(folder, [&](std::string_view stem) { return is_add_temporary_stem(output_name, stem); }))
    found.push_back(path_joined(folder, name));
  return found;
}

}  // namespace quobra
