#pragma once
// The extractor program that a self-extracting output starts with.

#include <optional>
#include <string>

namespace quobra {

// The extractor beside the running program, by the same rule the desktop
// menus use to find it (a regular file named "oxtel" in any letter case);
// none when there is none.
std::optional<std::string> find_extractor();

}  // namespace quobra
