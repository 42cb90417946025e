#pragma once
// The question asked on the terminal before an existing file is replaced,
// and its answers.

#include <cstdint>
#include <string_view>

namespace quobra {

enum class OverwriteAnswer : std::uint8_t { Yes, No, All, SkipAll, None };

// "{} [Y]es, [N]o, [A]ll, [S]kip all: " on standard error and a line from
// standard input; None at once when standard input is not a terminal.
OverwriteAnswer ask_overwrite(std::string_view question);

}  // namespace quobra
