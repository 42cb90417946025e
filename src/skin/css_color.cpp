/*
 * Turns skin colour text into four float channels. parse_css_color trims and lowercases the text
 * once, then tries the name table, the hex form and the functional form in that order. The readers
 * take views into that local lowered copy but return plain floats, so nothing outlives it. Failure
 * at any stage comes back as nullopt, while out-of-range numbers are clamped.
 */
#include "skin/css_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "skin/css_text.h"
#include "skin/decimal_number.h"
#include "util/ascii_case.h"
#include "util/unicode_trim.h"

namespace quobra::skin {
namespace {

struct NamedColor {
  std::string_view name, hex;
};

constexpr std::array<NamedColor, 16> kNamedColors{{
    {"red", "#ff0000"},    {"lime", "#00ff00"},   {"blue", "#0000ff"},   {"gold", "#ffd700"},
    {"pink", "#ffc0cb"},   {"navy", "#000080"},   {"gray", "#808080"},   {"grey", "#808080"},
    {"teal", "#008080"},   {"white", "#ffffff"},  {"black", "#000000"},  {"green", "#008000"},
    {"yellow", "#ffff00"}, {"orange", "#ffa500"}, {"purple", "#800080"}, {"silver", "#c0c0c0"},
}};

// Capitals give -1 here; "#FFC45C" reads because parse_css_color lowercases the text before
// parse_hex sees it.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<CssColor> parse_hex(std::string_view digits) {
  std::vector<int> v;
  for (char c : digits) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v.push_back(d);
  }
  // Times 17 repeats the digit: "a" is 10, and 10 * 17 = 170 = 0xaa.
  auto single = [&](std::size_t i) { return static_cast<float>(v[i] * 17) / 255.0f; };
  auto pair = [&](std::size_t i) { return static_cast<float>(v[i] * 16 + v[i + 1]) / 255.0f; };
  switch (v.size()) {
    case 3: return CssColor{single(0), single(1), single(2), 1.0f};
    case 4: return CssColor{single(0), single(1), single(2), single(3)};
    case 6: return CssColor{pair(0), pair(2), pair(4), 1.0f};
    case 8: return CssColor{pair(0), pair(2), pair(4), pair(6)};
    default: return std::nullopt;
  }
}

// Clamping that also settles NaN (from "nan" in a file) on 0, so a colour
// handed on is always a real colour.
float clamp_unit(float v) {
  // Comparisons with NaN are false, so std::clamp alone would hand it back unchanged.
  if (std::isnan(v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

std::optional<CssColor> parse_functional(std::string_view inner) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0, pos = 0;
  // Empty pieces are dropped, so the comma and space in "1, 2" part the numbers just once.
  auto flush = [&](std::size_t end) {
    if (end > start) pieces.push_back(inner.substr(start, end - start));
  };
  while (pos < inner.size()) {
    std::size_t space = detail::white_space_at(inner, pos);
    // White space may span several bytes, a comma or slash is one; pos moves past the whole
    // separator.
    if (space == 0 && (inner[pos] == ',' || inner[pos] == '/')) space = 1;
    if (space > 0) {
      flush(pos);
      pos += space;
      start = pos;
    } else {
      ++pos;
    }
  }
  flush(pos);
  if (pieces.size() < 3) return std::nullopt;
  std::array<float, 4> channel{0, 0, 0, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = parse_css_number(pieces[i], 255.0f);
    if (!n) return std::nullopt;
    channel[i] = *n;
  }
  // A fourth piece is alpha, already 1 when absent. Further pieces are ignored without being
  // parsed.
  if (pieces.size() > 3) {
    auto n = parse_css_number(pieces[3], 1.0f);
    if (!n) return std::nullopt;
    channel[3] = *n;
  }
  return CssColor{clamp_unit(channel[0]), clamp_unit(channel[1]), clamp_unit(channel[2]), clamp_unit(channel[3])};
}

}  // namespace

std::optional<float> parse_css_number(std::string_view text, float divisor) {
  // The percent sign replaces the caller's divisor: "50%" with 255 gives 50 / 100 = 0.5. A lone
  // "%" leaves empty text, which the number reader refuses.
  if (text.ends_with('%')) {
    text.remove_suffix(1);
    divisor = 100.0f;
  }
  auto number = parse_decimal_float(text);
  if (!number) return std::nullopt;
  return *number / divisor;
}

std::optional<CssColor> parse_css_color(std::string_view text) {
  const std::string lower = ascii_lower(trim_unicode_space(text));
  // The bounds are the lengths of "red" and "transparent". A name recurses once only, as its hex
  // text matches no name.
  if (lower.size() >= 3 && lower.size() <= 11) {
    for (const NamedColor& named : kNamedColors)
      if (lower == named.name) return parse_css_color(named.hex);
    if (lower == "transparent") return CssColor{0, 0, 0, 0};
  }
  if (lower.starts_with('#')) return parse_hex(std::string_view(lower).substr(1));
  if ((lower.starts_with("rgba(") || lower.starts_with("rgb(")) && lower.ends_with(')')) {
    const std::size_t open = lower.find('(');
    return parse_functional(std::string_view(lower).substr(open + 1, lower.size() - open - 2));
  }
  return std::nullopt;
}

}  // namespace quobra::skin
