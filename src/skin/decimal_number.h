#pragma once
// The one number reader of skin values and skin files. It takes what people
// write in style sheets and hand-edited JSON ("+1", ".5", "1.", "007", "inf",
// "nan") and refuses what they do not (leading spaces, hexadecimal floats).
// The result may be infinite or not a number: every user of it keeps that in
// mind, and integer steps go through saturating_cast.

#include <optional>
#include <string_view>

namespace quobra::skin {

std::optional<float> parse_decimal_float(std::string_view text);
std::optional<double> parse_decimal_double(std::string_view text);

}  // namespace quobra::skin
