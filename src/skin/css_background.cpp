/*
 * Turns background text into layer values by cutting it up in stages. The text is split at commas
 * outside parentheses, and each piece is lower-cased and read as a solid colour or a gradient. For
 * a gradient, the arguments inside the parentheses give an optional shape and the colour stops,
 * and the words after them give tiling, position and size. A failure at one of these stages comes
 * back as nullopt and drops that layer alone. The helpers share no state, but they compare against
 * lower-case words, so the folding has to come first. Colours are held premultiplied and divided
 * back only when the end colours are asked for.
 */
#include "skin/css_background.h"

#include <cmath>

#include "skin/css_text.h"
#include "skin/decimal_number.h"
#include "util/ascii_case.h"
#include "util/unicode_trim.h"

namespace quobra::skin {
namespace {

std::string trimmed(std::string_view text) { return std::string(trim_unicode_space(text)); }

bool is_keyword_word(std::string_view w) {
  return w == "circle" || w == "ellipse";
}

// The first word must be a colour; parse_layer relies on this failing to tell a leading shape
// argument from a stop. Two lengths give two stops of one colour, so "#b8331f 0 13px" becomes a
// stop at 0px and another at 13px, a flat band.
std::optional<std::vector<ColorStop>> parse_stop_argument(std::string_view argument) {
  const std::vector<std::string> words = split_words(argument);
  if (words.empty()) return std::nullopt;
  auto color = parse_css_color(words[0]);
  if (!color) return std::nullopt;
  std::vector<Length> lengths;
  // Starts at 1 because words[0] is the colour. Words that do not read as lengths are passed over,
  // not treated as errors.
  for (std::size_t i = 1; i < words.size(); ++i)
    if (auto length = parse_css_length(words[i])) lengths.push_back(*length);
  const PremultipliedColor premultiplied = premultiply(*color);
  if (lengths.empty()) return std::vector<ColorStop>{{std::nullopt, premultiplied}};
  if (lengths.size() == 1) return std::vector<ColorStop>{{lengths[0], premultiplied}};
  return std::vector<ColorStop>{{lengths[0], premultiplied}, {lengths[1], premultiplied}};
}

// Accepts "from" and "at" in either order and keeps the defaults of ConicGeometry for whatever is
// not named. An unreadable angle or centre fails the whole shape.
std::optional<ConicGeometry> parse_conic_shape(const std::vector<std::string>& words) {
  ConicGeometry conic;
  for (std::size_t i = 0; i < words.size();) {
    // The bounds check sends a "from" in last place to the final branch, where it is skipped like
    // an unknown word.
    if (words[i] == "from" && i + 1 < words.size()) {
      auto angle = parse_css_angle(words[i + 1]);
      if (!angle) return std::nullopt;
      conic.from_degrees = *angle;
      i += 2;
    } else if (words[i] == "at") {
      // The centre takes the words up to the next "from" or the end. With none there,
      // parse_css_position gets an empty list and answers 50% 50%.
      std::size_t end = i + 1;
      while (end < words.size() && words[end] != "from") ++end;
      auto center = parse_css_position({words.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                        words.begin() + static_cast<std::ptrdiff_t>(end)});
      if (!center) return std::nullopt;
      conic.center = *center;
      i = end;
    } else {
      ++i;
    }
  }
  return conic;
}

// Reads the centre first, then works out the extent from the words in front of "at". Lengths take
// precedence over an extent keyword.
std::optional<RadialGeometry> parse_radial_shape(const std::vector<std::string>& words) {
  RadialGeometry radial;
  std::vector<std::string> shape_words = words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != "at") continue;
    auto center = parse_css_position({words.begin() + static_cast<std::ptrdiff_t>(i + 1), words.end()});
    if (!center) return std::nullopt;
    radial.center = *center;
    // The centre's words must go before lengths are collected. Otherwise "circle at 30px 30px"
    // would show two lengths and be taken for an explicit size.
    shape_words.assign(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  std::vector<Length> lengths;
  std::optional<std::string> keyword;
  for (const std::string& w : shape_words) {
    if (w == "circle") radial.circle = true;
    if (!is_keyword_word(w))
      if (auto length = parse_css_length(w)) lengths.push_back(*length);
    // Keeps the first word that looks like an extent, known or not. One that matches no name below
    // ends up as FarthestCorner.
    if (!keyword && (w.find("-side") != std::string::npos || w.find("-corner") != std::string::npos)) keyword = w;
  }
  // The order of these tests matters: two lengths are a size, and one pixel length is a radius
  // that also forces a circle. A single percentage fits neither, so "50%" falls through to the
  // keyword tests.
  if (lengths.size() >= 2) {
    radial.extent = RadialExtent::ExplicitSize;
    radial.size_x = lengths[0];
    radial.size_y = lengths[1];
  } else if (lengths.size() == 1 && lengths[0].unit == Length::Unit::Px) {
    radial.extent = RadialExtent::CircleRadius;
    radial.circle_radius_px = lengths[0].value;
    radial.circle = true;
  } else if (keyword == "closest-side") {
    radial.extent = RadialExtent::ClosestSide;
  } else if (keyword == "farthest-side") {
    radial.extent = RadialExtent::FarthestSide;
  } else if (keyword == "closest-corner") {
    radial.extent = RadialExtent::ClosestCorner;
  } else {
    radial.extent = RadialExtent::FarthestCorner;
  }
  return radial;
}

// Tiling, position and size after the gradient's closing parenthesis.
bool apply_trailer(std::string_view trailer, Gradient& gradient) {
  std::vector<std::string> position_words, size_words;
  // Words before the slash are the position and words after it the size, while tiling words are
  // picked out on either side. "0 100% / 32px 40px repeat-x" gives position 0px 100%, size 32px by
  // 40px and tiling along x only.
  bool after_slash = false;
  for (const std::string& w : split_words(trailer)) {
    if (w == "repeat") {
      gradient.repeat_x = gradient.repeat_y = true;
    } else if (w == "repeat-x") {
      gradient.repeat_x = true;
      gradient.repeat_y = false;
    } else if (w == "repeat-y") {
      gradient.repeat_x = false;
      gradient.repeat_y = true;
    } else if (w == "no-repeat") {
      gradient.repeat_x = gradient.repeat_y = false;
    } else if (w == "/") {
      after_slash = true;
    } else {
      (after_slash ? size_words : position_words).push_back(w);
    }
  }
  // An unknown trailer word such as "fixed" lands among the position words, and if it is one of
  // the first two it makes this parse fail and rejects the layer.
  if (!position_words.empty()) {
    auto position = parse_css_position(position_words);
    if (!position) return false;
    gradient.position = *position;
  }
  if (!size_words.empty()) {
    // "auto" and an unreadable length both become nullopt, so unlike the position, a size cannot
    // reject the layer.
    auto axis = [](const std::string& w) -> SizeAxis {
      if (w == "auto") return std::nullopt;
      return parse_css_length(w);
    };
    gradient.size = std::pair{axis(size_words[0]), size_words.size() > 1 ? axis(size_words[1]) : SizeAxis{}};
  }
  return true;
}

std::optional<BackgroundLayer> parse_layer(std::string_view piece) {
  const std::string lower = ascii_lower(piece);
  const std::size_t open = lower.find('(');
  // Anything not shaped like "...-gradient(" is tried as a colour, which is how "rgba(0,0,0,.5)"
  // gets there despite its parenthesis.
  if (open == std::string::npos || !std::string_view(lower).substr(0, open).ends_with("-gradient")) {
    auto color = parse_css_color(lower);
    if (!color) return std::nullopt;
    return SolidLayer{premultiply(*color)};
  }
  std::string name = trimmed(std::string_view(lower).substr(0, open));
  Gradient gradient;
  std::string_view kind_name = name;
  if (kind_name.starts_with("repeating-")) {
    // Strips repeated prefixes too; 10 is the length of "repeating-".
    gradient.repeating = true;
    while (kind_name.starts_with("repeating-")) kind_name.remove_prefix(10);
  }
  if (kind_name != "linear-gradient" && kind_name != "radial-gradient" && kind_name != "conic-gradient")
    return std::nullopt;

  // Finds the parenthesis that matches the opening one, counting nested pairs such as those of
  // rgba(). It marks where the arguments end and the trailer begins.
  std::size_t close = std::string::npos;
  int depth = 0;
  for (std::size_t i = open; i < lower.size(); ++i) {
    if (lower[i] == '(') ++depth;
    else if (lower[i] == ')' && --depth == 0) {
      close = i;
      break;
    }
  }
  if (close == std::string::npos) return std::nullopt;
  const std::vector<std::string> arguments = split_top_level(std::string_view(lower).substr(open + 1, close - open - 1));
  if (arguments.empty()) return std::nullopt;

  std::optional<std::string> shape;
  std::size_t first_stop = 0;
  // A first argument that is not a stop is assumed to be the shape, and its words are checked
  // further down once the kind is known. A shape on its own has no colours, so it is refused.
  if (!parse_stop_argument(arguments[0])) {
    if (arguments.size() == 1) return std::nullopt;
    shape = arguments[0];
    first_stop = 1;
  }
  for (std::size_t i = first_stop; i < arguments.size(); ++i) {
    auto stops = parse_stop_argument(arguments[i]);
    if (!stops) return std::nullopt;
    gradient.stops.insert(gradient.stops.end(), stops->begin(), stops->end());
  }
  // Upholds the rule that stops is never empty, which background_end_colors depends on when it
  // calls front() and back().
  if (gradient.stops.empty()) return std::nullopt;

  if (kind_name == "linear-gradient") {
    LinearGeometry linear;
    if (shape) {
      auto angle = parse_css_angle(*shape);
      if (!angle) return std::nullopt;
      linear.angle_degrees = *angle;
    }
    gradient.kind = linear;
  } else if (kind_name == "conic-gradient") {
    auto conic = parse_conic_shape(shape ? split_words(*shape) : std::vector<std::string>{});
    if (!conic) return std::nullopt;
    gradient.kind = *conic;
  } else {
    auto radial = parse_radial_shape(shape ? split_words(*shape) : std::vector<std::string>{});
    if (!radial) return std::nullopt;
    gradient.kind = *radial;
  }
  if (!apply_trailer(std::string_view(lower).substr(close + 1), gradient)) return std::nullopt;
  return gradient;
}

// Zero alpha has no colour left to recover and would divide by zero, so it gives all zeros.
// Writing the test as a negated comparison sends a NaN alpha the same way.
CssColor unpremultiply(const PremultipliedColor& c) {
  if (!(c[3] > 0)) return {0, 0, 0, 0};
  return {c[0] / c[3], c[1] / c[3], c[2] / c[3], c[3]};
}

bool is_top_or_bottom(std::string_view w) { return w == "top" || w == "bottom"; }
bool is_left_or_right(std::string_view w) { return w == "left" || w == "right"; }

}  // namespace

PremultipliedColor premultiply(const CssColor& color) {
  return {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
}

// Depth is held at zero or above, so a stray ")" cannot hide the commas after it. The last piece
// has no comma behind it and needs the flush after the loop.
std::vector<std::string> split_top_level(std::string_view text) {
  std::vector<std::string> pieces;
  int depth = 0;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    std::string piece = trimmed(text.substr(start, end - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')') depth = depth > 0 ? depth - 1 : 0;
    else if (text[i] == ',' && depth == 0) {
      flush(i);
      start = i + 1;
    }
  }
  flush(text.size());
  return pieces;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  int depth = 0;
  auto flush = [&] {
    if (!current.empty()) words.push_back(std::move(current));
    // A moved-from string has an unspecified value, so it is cleared before the next word is
    // built.
    current.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '(') ++depth;
    else if (c == ')') depth = depth > 0 ? depth - 1 : 0;
    if (depth == 0 && c != ')') {
      // The result is the byte length of the white space at i, or zero for none, so a multi-byte
      // space is stepped over whole.
      if (std::size_t space = detail::white_space_at(text, i)) {
        flush();
        i += space;
        continue;
      }
      // A slash needs no spaces around it: "0/ 12px" gives "0", "/", "12px". Inside parentheses it
      // stays part of the word.
      if (c == '/') {
        flush();
        words.emplace_back("/");
        ++i;
        continue;
      }
    }
    current.push_back(c);
    ++i;
  }
  flush();
  return words;
}

std::optional<Length> parse_css_length(std::string_view raw) {
  const std::string_view text = trim_unicode_space(raw);
  if (text == "top" || text == "left") return Length::percent(0);
  if (text == "center") return Length::percent(50);
  if (text == "right" || text == "bottom") return Length::percent(100);
  auto number = [&](std::size_t suffix) { return parse_decimal_float(text.substr(0, text.size() - suffix)); };
  if (text.ends_with('%')) {
    if (auto n = number(1)) return Length::percent(*n);
    return std::nullopt;
  }
  if (text.ends_with("px")) {
    if (auto n = number(2)) return Length::px(*n);
    return std::nullopt;
  }
  // Angles become a share of the full circle, so conic stops fit the same Length type: 90deg / 3.6
  // is 25%, and 0.5turn is 50%.
  if (text.ends_with("deg")) {
    if (auto n = number(3)) return Length::percent(*n / 3.6f);
    return std::nullopt;
  }
  if (text.ends_with("turn")) {
    if (auto n = number(4)) return Length::percent(*n * 100.0f);
    return std::nullopt;
  }
  // A bare number counts as pixels. "1em" fails here because the unit is still attached to the
  // text.
  if (auto n = number(0)) return Length::px(*n);
  return std::nullopt;
}

std::optional<Position> parse_css_position(const std::vector<std::string>& words) {
  if (words.empty()) return Position{Length::percent(50), Length::percent(50)};
  if (words.size() == 1) {
    auto length = parse_css_length(words[0]);
    if (!length) return std::nullopt;
    if (is_top_or_bottom(words[0])) return Position{Length::percent(50), *length};
    return Position{*length, Length::percent(50)};
  }
  auto first = parse_css_length(words[0]);
  auto second = parse_css_length(words[1]);
  if (!first || !second) return std::nullopt;
  // The pair is x then y unless a keyword says otherwise. "top right" and "10px left" both swap,
  // the latter to x 0% and y 10px.
  if (is_top_or_bottom(words[0]) || is_left_or_right(words[1])) return Position{*second, *first};
  return Position{*first, *second};
}

// A unit or a "to" direction is required, so "90" is refused here although parse_css_length would
// take it as pixels.
std::optional<float> parse_css_angle(std::string_view raw) {
  const std::string_view text = trim_unicode_space(raw);
  if (text.size() < 3) return std::nullopt;
  auto number = [&](std::size_t suffix) { return parse_decimal_float(text.substr(0, text.size() - suffix)); };
  if (text.ends_with("deg")) return number(3);
  if (text.ends_with("turn")) {
    if (auto n = number(4)) return *n * 360.0f;
    return std::nullopt;
  }
  if (text.ends_with("rad")) {
    if (auto n = number(3)) return *n * 57.29578f;
    return std::nullopt;
  }
  if (text.starts_with("to ")) {
    double h = 0, v = 0;
    for (const std::string& w : split_words(text.substr(3))) {
      if (w == "top") v = -1;
      else if (w == "bottom") v = 1;
      else if (w == "left") h = -1;
      else if (w == "right") h = 1;
      else return std::nullopt;
    }
    // h grows to the right and v downward, so negating v measures clockwise from the top: "to
    // right" is atan2(1, 0), or 90, and "to top right" is 45. Leftward directions come out
    // negative, with "to left" at -90.
    return static_cast<float>(std::atan2(h, -v) * 180.0 / 3.14159265358979323846);
  }
  return std::nullopt;
}

std::vector<BackgroundLayer> parse_css_background(std::string_view text) {
  std::vector<BackgroundLayer> layers;
  for (const std::string& piece : split_top_level(text))
    if (auto layer = parse_layer(piece)) layers.push_back(std::move(*layer));
  return layers;
}

std::optional<std::pair<CssColor, CssColor>> background_end_colors(std::string_view text) {
  const std::vector<BackgroundLayer> layers = parse_css_background(text);
  if (layers.empty()) return std::nullopt;
  // The first layer is on top, so the bottom one is the last that could be read, even if
  // unreadable pieces followed it.
  const BackgroundLayer& bottom = layers.back();
  if (const auto* solid = std::get_if<SolidLayer>(&bottom)) {
    const CssColor c = unpremultiply(solid->color);
    return std::pair{c, c};
  }
  const auto& gradient = std::get<Gradient>(bottom);
  return std::pair{unpremultiply(gradient.stops.front().color), unpremultiply(gradient.stops.back().color)};
}

}  // namespace quobra::skin
