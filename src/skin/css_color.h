#pragma once
// Colours as skins write them: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// "rgb(...)" and "rgba(...)" with spaces, commas or slashes between the
// parts, "transparent" and sixteen colour names. Everything else is no
// colour, and the callers fall back to their defaults. Pure functions, any
// thread.

#include <optional>
#include <string_view>

namespace quobra::skin {

// Four channels in 0..1, not premultiplied. parse_css_color never yields a
// channel outside 0..1 or one that is not a number.
struct CssColor {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const CssColor&, const CssColor&) = default;
};

std::optional<CssColor> parse_css_color(std::string_view text);

// One part of the functional form: a decimal number divided by divisor, or
// by 100 when the text ends with "%". The value may be infinite or NaN.
std::optional<float> parse_css_number(std::string_view text, float divisor);

}  // namespace quobra::skin
