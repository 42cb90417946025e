#pragma once
// UTF-8 validation without copying, so that texts which must not be
// duplicated into unwiped memory (passwords) can be checked too.

#include <cstddef>
#include <string_view>

namespace quobra {

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The number of Unicode scalar values of well-formed UTF-8.
std::size_t count_scalar_values(std::string_view utf8);

}  // namespace quobra
