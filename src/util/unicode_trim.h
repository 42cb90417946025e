#pragma once
// Trimming user texts (names, statements, answers) of Unicode white space at
// both ends, as people type it: ASCII spaces, NBSP, ideographic space, ...

#include <string_view>

namespace quobra {

// Whether c has the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// Without leading and trailing Unicode White_Space; broken UTF-8 is kept.
std::string_view trim_unicode_space(std::string_view s);

}  // namespace quobra
