#pragma once
// The UTF-8 rules every reader of outside text shares: validation without
// copying (so that texts which must not be duplicated into unwiped memory,
// passwords, can be checked too), the length and value of one well-formed
// sequence, and the encoding of a scalar value. Pure functions.

#include <cstddef>
#include <string>
#include <string_view>

namespace quobra {

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The number of Unicode scalar values of well-formed UTF-8.
std::size_t count_scalar_values(std::string_view utf8);

// The length (1 to 4) of the well-formed sequence at the start of bytes, or 0
// when none starts there (empty bytes included). When `incomplete` is given it
// is set to whether bytes is a proper beginning of a well-formed sequence that
// ends too early; it is left alone otherwise.
std::size_t utf8_sequence_length(std::string_view bytes, bool* incomplete = nullptr);

// The scalar value of the well-formed sequence of `length` bytes (as
// utf8_sequence_length gave it) at the start of bytes.
char32_t utf8_scalar_value(std::string_view bytes, std::size_t length);

// The UTF-8 form of a scalar value (U+0000..U+10FFFF, no surrogates) added to out.
void append_utf8(std::string& out, char32_t scalar);

}  // namespace quobra
