/*
 * Passes on the launch code's search result, with the path as a string.
 */
#include "split/extractor_program.h"

#include "launch/program_location.h"

namespace quobra {

std::optional<std::string> find_extractor() {
  auto found = find_extractor_program();
  if (!found) return std::nullopt;
  return found->string();
}

}  // namespace quobra
