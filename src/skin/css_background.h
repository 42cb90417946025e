#pragma once
// Backgrounds as skins write them, in the style-sheet shorthand: a comma-
// separated stack of layers (first on top), each a colour or a linear, radial
// or conic gradient, optionally repeating, positioned, sized and tiled. What a
// piece of text means is fixed here; painting it is background_raster's job.
// Parsing never fails: pieces that do not read are left out. Pure functions,
// any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "skin/css_color.h"

namespace quobra::skin {

// A premultiplied colour (r*a, g*a, b*a, a) in floats.
using PremultipliedColor = std::array<float, 4>;

PremultipliedColor premultiply(const CssColor& color);

// Percentages are of a reference size the user of the value chooses.
struct Length {
  enum class Unit { Px, Percent };
  Unit unit = Unit::Px;
  float value = 0;
  static Length px(float v) { return {Unit::Px, v}; }
  static Length percent(float v) { return {Unit::Percent, v}; }
  friend bool operator==(const Length&, const Length&) = default;
};

struct Position {
  Length x, y;
  friend bool operator==(const Position&, const Position&) = default;
};

struct ColorStop {
  std::optional<Length> position;  // none when the stop names no position
  PremultipliedColor color{};
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

enum class RadialExtent { ClosestSide, FarthestSide, ClosestCorner, FarthestCorner, CircleRadius, ExplicitSize };

struct LinearGeometry {
  float angle_degrees = 180;  // 0 toward the top, 90 toward the right
  friend bool operator==(const LinearGeometry&, const LinearGeometry&) = default;
};

struct RadialGeometry {
  bool circle = false;
  RadialExtent extent = RadialExtent::FarthestCorner;
  float circle_radius_px = 0;  // for CircleRadius
  Length size_x, size_y;       // for ExplicitSize
  Position center{Length::percent(50), Length::percent(50)};
  friend bool operator==(const RadialGeometry&, const RadialGeometry&) = default;
};

struct ConicGeometry {
  float from_degrees = 0;
  Position center{Length::percent(50), Length::percent(50)};
  friend bool operator==(const ConicGeometry&, const ConicGeometry&) = default;
};

// One axis of a layer's size: a length, or auto (nullopt).
using SizeAxis = std::optional<Length>;

struct Gradient {
  std::variant<LinearGeometry, RadialGeometry, ConicGeometry> kind;
  std::vector<ColorStop> stops;  // never empty
  bool repeating = false;
  Position position{Length::px(0), Length::px(0)};
  // No size: the tile is the whole painted area.
  std::optional<std::pair<SizeAxis, SizeAxis>> size;
  bool repeat_x = true, repeat_y = true;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

struct SolidLayer {
  PremultipliedColor color{};
  friend bool operator==(const SolidLayer&, const SolidLayer&) = default;
};

using BackgroundLayer = std::variant<SolidLayer, Gradient>;

std::vector<BackgroundLayer> parse_css_background(std::string_view text);

// The first and last colour of the bottom layer (a solid layer's colour
// twice), not premultiplied; nothing when no layer reads.
std::optional<std::pair<CssColor, CssColor>> background_end_colors(std::string_view text);

std::optional<Length> parse_css_length(std::string_view text);
std::optional<Position> parse_css_position(const std::vector<std::string>& words);
std::optional<float> parse_css_angle(std::string_view text);

// Pieces between top-level commas, trimmed, empty ones dropped.
std::vector<std::string> split_top_level(std::string_view text);
// Words split at white space outside parentheses; a top-level "/" is a word.
std::vector<std::string> split_words(std::string_view text);

}  // namespace quobra::skin
