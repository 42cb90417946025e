/*
 * Feeds literal background strings to the parser and checks the resulting layers field by field,
 * then tests the length, position, angle and splitting helpers directly. Most layer tests follow
 * one path: parse, check the layer count, then take the gradient and its geometry out of their
 * variants. The count is asserted before indexing, or at(0) is used, so a dropped layer fails the
 * test instead of reading past the end. Colours are compared in premultiplied form, except those
 * from background_end_colors.
 */
#include "skin/css_background.h"

#include <gtest/gtest.h>

namespace quobra::skin {
namespace {

// std::get throws if the layer is solid, so a wrong kind fails the test at once. The reference
// points into the caller's vector, which must outlive it.
const Gradient& gradient_of(const BackgroundLayer& layer) { return std::get<Gradient>(layer); }

// Collects the positions so that one comparison covers the number of stops, their order and which
// of them have no position.
std::vector<std::optional<Length>> stop_positions(const Gradient& g) {
  std::vector<std::optional<Length>> out;
  for (const ColorStop& s : g.stops) out.push_back(s.position);
  return out;
}

// Both layers contain commas inside parentheses, one of them nested in rgba(), so a count of two
// shows that only the outer comma separates layers.
TEST(CssBackground, TwoLayerDefaultBackground) {
  const char* text =
      "radial-gradient(1200px 600px at 50% -10%, rgba(95,196,255,.16), transparent 60%), "
      "linear-gradient(180deg, #102658 0%, #04091C 100%)";
  auto layers = parse_css_background(text);
  ASSERT_EQ(layers.size(), 2u);
  const Gradient& top = gradient_of(layers[0]);
  const auto& radial = std::get<RadialGeometry>(top.kind);
  EXPECT_EQ(radial.extent, RadialExtent::ExplicitSize);
  EXPECT_EQ(radial.size_x, Length::px(1200));
  EXPECT_EQ(radial.size_y, Length::px(600));
  // A centre may lie outside the area, so the negative percentage must come through unclamped.
  EXPECT_EQ(radial.center, (Position{Length::percent(50), Length::percent(-10)}));
  EXPECT_EQ(stop_positions(top), (std::vector<std::optional<Length>>{std::nullopt, Length::percent(60)}));
  EXPECT_NEAR(top.stops[0].color[3], 0.16f, 1e-6);
  EXPECT_NEAR(top.stops[0].color[0], 95 / 255.f * 0.16f, 1e-6);  // premultiplied
  const Gradient& bottom = gradient_of(layers[1]);
  EXPECT_FLOAT_EQ(std::get<LinearGeometry>(bottom.kind).angle_degrees, 180);
  EXPECT_FALSE(bottom.size.has_value());

  // The end colours must come from the linear gradient, the last layer, and not from the radial
  // one on top of it.
  auto ends = background_end_colors(text);
  ASSERT_TRUE(ends.has_value());
  EXPECT_NEAR(ends->first.r, 0x10 / 255.f, 1e-6);
  EXPECT_NEAR(ends->first.b, 0x58 / 255.f, 1e-6);
  EXPECT_NEAR(ends->second.g, 0x09 / 255.f, 1e-6);
  EXPECT_FLOAT_EQ(ends->second.a, 1);
}

// Three stop arguments give five stops, because the first two carry two lengths each. Both bands
// meet at 13px, where the equal positions make a hard edge.
TEST(CssBackground, TiledHardBandRadial) {
  auto layers = parse_css_background(
      "radial-gradient(circle at 30px 30px, #B8331F 0 13px, #9E2716 13px 15px, transparent 15.5px) 0 0 / 120px 120px");
  ASSERT_EQ(layers.size(), 1u);
  const Gradient& g = gradient_of(layers[0]);
  const auto& radial = std::get<RadialGeometry>(g.kind);
  EXPECT_TRUE(radial.circle);
  // The two lengths after "at" are the centre and must not be counted as an explicit size, so the
  // extent keeps its default.
  EXPECT_EQ(radial.extent, RadialExtent::FarthestCorner);
  EXPECT_EQ(radial.center, (Position{Length::px(30), Length::px(30)}));
  EXPECT_EQ(stop_positions(g), (std::vector<std::optional<Length>>{Length::px(0), Length::px(13), Length::px(13),
                                                                   Length::px(15), Length::px(15.5f)}));
  EXPECT_EQ(g.position, (Position{Length::px(0), Length::px(0)}));
  ASSERT_TRUE(g.size.has_value());
  EXPECT_EQ(g.size->first, SizeAxis(Length::px(120)));
  EXPECT_EQ(g.size->second, SizeAxis(Length::px(120)));
  EXPECT_TRUE(g.repeat_x && g.repeat_y);
}

// Here the tiling word follows the size, so it must be recognised after the slash as well and not
// be stored as a third size word.
TEST(CssBackground, TrailerPositionSizeAndTiling) {
  auto layers = parse_css_background(
      "linear-gradient(0deg, #C84C0C 0 4px, #000 4px 6px, transparent 6px) 0 100% / 32px 40px repeat-x");
  ASSERT_EQ(layers.size(), 1u);
  const Gradient& g = gradient_of(layers[0]);
  // The bare 0 is a pixel length while 100% stays a percentage; the units are part of the
  // comparison.
  EXPECT_EQ(g.position, (Position{Length::px(0), Length::percent(100)}));
  EXPECT_EQ(g.size->first, SizeAxis(Length::px(32)));
  EXPECT_EQ(g.size->second, SizeAxis(Length::px(40)));
  EXPECT_TRUE(g.repeat_x);
  EXPECT_FALSE(g.repeat_y);

  // The last tiling word wins; a missing or unreadable second size is auto.
  const auto h_layers = parse_css_background("linear-gradient(red, blue) repeat-y no-repeat / 10px");
  const Gradient& h = gradient_of(h_layers.at(0));
  EXPECT_FALSE(h.repeat_x || h.repeat_y);
  EXPECT_EQ(h.size->first, SizeAxis(Length::px(10)));
  EXPECT_EQ(h.size->second, SizeAxis());
  // "auto" and the unreadable "wide" both end as an empty axis, yet the size itself is present and
  // the layer survives.
  const auto k_layers = parse_css_background("linear-gradient(red, blue) / auto wide");
  const Gradient& k = gradient_of(k_layers.at(0));
  EXPECT_EQ(k.size->first, SizeAxis());
  EXPECT_EQ(k.size->second, SizeAxis());
}

TEST(CssBackground, ConicStartCentreAndAngleStops) {
  auto layers = parse_css_background(
      "conic-gradient(from 160deg at 50% -6%, transparent 0deg, rgba(57,255,20,.16) 12deg 28deg, transparent 40deg)");
  ASSERT_EQ(layers.size(), 1u);
  const Gradient& g = gradient_of(layers[0]);
  const auto& conic = std::get<ConicGeometry>(g.kind);
  EXPECT_FLOAT_EQ(conic.from_degrees, 160);
  EXPECT_EQ(conic.center, (Position{Length::percent(50), Length::percent(-6)}));
  // Degrees divided by 3.6 give percentages of the circle: 12deg is 3.3333, 28deg is 7.7778 and
  // 40deg is 11.1111. The middle argument supplies two of the four stops.
  const float want[] = {0, 3.3333f, 7.7778f, 11.1111f};
  ASSERT_EQ(g.stops.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(g.stops[i].position.has_value());
    EXPECT_EQ(g.stops[i].position->unit, Length::Unit::Percent);
    EXPECT_NEAR(g.stops[i].position->value, want[i], 1e-3);
  }
  // "at" before "from" and a "from" without a word after it.
  const auto at_first = parse_css_background("conic-gradient(at left top from 0.25turn, red, blue)");
  const auto& c2 = std::get<ConicGeometry>(gradient_of(at_first.at(0)).kind);
  EXPECT_FLOAT_EQ(c2.from_degrees, 90);
  EXPECT_EQ(c2.center, (Position{Length::percent(0), Length::percent(0)}));
  // A dangling "from" is skipped and the layer kept, whereas a "from" followed by something that
  // is no angle drops the layer.
  EXPECT_EQ(parse_css_background("conic-gradient(from, red, blue)").size(), 1u);
  EXPECT_TRUE(parse_css_background("conic-gradient(from sideways, red, blue)").empty());
}

TEST(CssBackground, RadialExtents) {
  struct Case {
    const char* text;
    RadialExtent extent;
    bool circle;
  };
  // Besides the plain keywords, the rows cover the fallbacks: a lone pixel length implies a
  // circle, while a lone percentage, an unknown "-side" word and a missing shape all end as
  // FarthestCorner. The first two rows are used again by index below, so they must stay in place.
  const Case cases[] = {
      {"radial-gradient(ellipse 7px 46px at 50% 0, red, blue)", RadialExtent::ExplicitSize, false},
      {"radial-gradient(circle 40px, red, blue)", RadialExtent::CircleRadius, true},
      {"radial-gradient(40px, red, blue)", RadialExtent::CircleRadius, true},
      {"radial-gradient(50%, red, blue)", RadialExtent::FarthestCorner, false},
      {"radial-gradient(closest-side, red, blue)", RadialExtent::ClosestSide, false},
      {"radial-gradient(circle farthest-side at 10% 10%, red, blue)", RadialExtent::FarthestSide, true},
      {"radial-gradient(closest-corner, red, blue)", RadialExtent::ClosestCorner, false},
      {"radial-gradient(ellipse wobbly-side, red, blue)", RadialExtent::FarthestCorner, false},
      {"radial-gradient(red, blue)", RadialExtent::FarthestCorner, false},
  };
  for (const Case& c : cases) {
    auto layers = parse_css_background(c.text);
    ASSERT_EQ(layers.size(), 1u) << c.text;
    const auto& radial = std::get<RadialGeometry>(gradient_of(layers[0]).kind);
    EXPECT_EQ(radial.extent, c.extent) << c.text;
    EXPECT_EQ(radial.circle, c.circle) << c.text;
  }
  const auto explicit_size = parse_css_background(cases[0].text);
  const auto& e = std::get<RadialGeometry>(gradient_of(explicit_size.at(0)).kind);
  EXPECT_EQ(e.size_x, Length::px(7));
  EXPECT_EQ(e.size_y, Length::px(46));
  // The y value is px(0) and not percent(0), because a number without a unit reads as pixels.
  EXPECT_EQ(e.center, (Position{Length::percent(50), Length::px(0)}));
  const auto circle = parse_css_background(cases[1].text);
  EXPECT_FLOAT_EQ(std::get<RadialGeometry>(gradient_of(circle.at(0)).kind).circle_radius_px, 40);
}

TEST(CssBackground, LayerKindsAndFailures) {
  auto layers = parse_css_background("linear-gradient(to right, red, blue)");
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_FLOAT_EQ(std::get<LinearGeometry>(gradient_of(layers[0]).kind).angle_degrees, 90);
  EXPECT_EQ(stop_positions(gradient_of(layers[0])), (std::vector<std::optional<Length>>{std::nullopt, std::nullopt}));

  // The second text repeats the prefix, which is stripped as often as it occurs and still sets a
  // single flag.
  for (const char* text : {"repeating-linear-gradient(red 0, blue 10px)", "repeating-repeating-radial-gradient(red, blue)"}) {
    const auto repeating = parse_css_background(text);
    ASSERT_EQ(repeating.size(), 1u) << text;
    EXPECT_TRUE(gradient_of(repeating[0]).repeating) << text;
  }

  // Pieces that fail vanish; the others are still read, in order.
  layers = parse_css_background("url(a.png), #123, linear-gradient(90, red, blue), rgba(0,0,0,.5), "
                                "linear-gradient(red, blue) fixed, linear-gradient(red, blue");
  // Of six pieces only #123 and the rgba() colour remain. The others fail on an unknown function,
  // an angle without a unit, a trailer word that is no position and a missing parenthesis. The
  // unclosed piece has to come last, since its open parenthesis would hide every later comma.
  ASSERT_EQ(layers.size(), 2u);
  // Each digit of the short hex form is doubled, so the 3 in #123 is 0x33.
  EXPECT_NEAR(std::get<SolidLayer>(layers[0]).color[2], 0x33 / 255.f, 1e-6);
  EXPECT_FLOAT_EQ(std::get<SolidLayer>(layers[1]).color[3], 0.5f);

  // The causes differ: no pieces at all, no arguments, a shape without stops, a stop that is not a
  // colour, and unknown gradient names.
  for (const char* bad : {"", ",,", "linear-gradient()", "linear-gradient(45deg)", "linear-gradient(red, nope)",
                          "elliptic-gradient(red, blue)", "linear-gradient(45deg, 10px)", "x-gradient(red)"})
    EXPECT_TRUE(parse_css_background(bad).empty()) << bad;
  EXPECT_FALSE(background_end_colors("url(x)").has_value());
}

TEST(CssBackground, EndColorsOfASolidBottomAndTransparentEnds) {
  auto ends = background_end_colors("linear-gradient(red, blue), rgba(255,0,0,.5)");
  ASSERT_TRUE(ends.has_value());
  // The layer holds red as 1 * 0.5 = 0.5, and dividing by the alpha of 0.5 brings back 1.
  EXPECT_FLOAT_EQ(ends->first.r, 1);  // un-premultiplied again
  EXPECT_FLOAT_EQ(ends->first.a, 0.5f);
  EXPECT_EQ(ends->first, ends->second);
  ends = background_end_colors("linear-gradient(rgba(0,255,0,.25), transparent)");
  EXPECT_FLOAT_EQ(ends->first.g, 1);
  // With zero alpha there is nothing to divide by, so the transparent end must be exactly zero in
  // all four channels.
  EXPECT_EQ(ends->second, (CssColor{0, 0, 0, 0}));
}

TEST(CssBackground, LengthsPositionsAngles) {
  struct LengthCase {
    const char* text;
    std::optional<Length> want;
  };
  // "Top" is refused because folding to lower case happens in the layer parser, not in this
  // helper. "px" has no digits in front of its unit.
  const LengthCase lengths[] = {
      {"top", Length::percent(0)},  {"left", Length::percent(0)},   {"center", Length::percent(50)},
      {"right", Length::percent(100)}, {"bottom", Length::percent(100)}, {"25%", Length::percent(25)},
      {" 12px ", Length::px(12)},   {"12", Length::px(12)},         {"0", Length::px(0)},
      {"90deg", Length::percent(25)}, {"0.5turn", Length::percent(50)}, {"Top", std::nullopt},
      {"px", std::nullopt},         {"1em", std::nullopt},          {"", std::nullopt},
  };
  for (const LengthCase& c : lengths) EXPECT_EQ(parse_css_length(c.text), c.want) << c.text;

  using W = std::vector<std::string>;
  EXPECT_EQ(parse_css_position(W{}), (Position{Length::percent(50), Length::percent(50)}));
  EXPECT_EQ(parse_css_position(W{"top"}), (Position{Length::percent(50), Length::percent(0)}));
  EXPECT_EQ(parse_css_position(W{"10px"}), (Position{Length::px(10), Length::percent(50)}));
  // A vertical keyword in front swaps the pair, and in the next case a horizontal keyword in
  // second place does the same, so x always comes first in the result.
  EXPECT_EQ(parse_css_position(W{"top", "right"}), (Position{Length::percent(100), Length::percent(0)}));
  EXPECT_EQ(parse_css_position(W{"10px", "left"}), (Position{Length::percent(0), Length::px(10)}));
  // Only the first two words are read, so the third does not cause a failure.
  EXPECT_EQ(parse_css_position(W{"1px", "2px", "junk"}), (Position{Length::px(1), Length::px(2)}));
  EXPECT_FALSE(parse_css_position(W{"middle"}).has_value());

  struct AngleCase {
    const char* text;
    std::optional<float> want;
  };
  // "to left" is expected as -90, not 270, because directions are not wrapped into a positive
  // range. "90" has no unit and "middle" is not a direction.
  const AngleCase angles[] = {
      {"45deg", 45.f},        {"0.5turn", 180.f},      {"1rad", 57.29578f},   {"to bottom", 180.f},
      {"to right", 90.f},     {"to top", 0.f},         {"to left", -90.f},    {"to top right", 45.f},
      {"to bottom right", 135.f}, {"90", std::nullopt}, {"to middle", std::nullopt}, {"1g", std::nullopt},
  };
  for (const AngleCase& c : angles) {
    auto got = parse_css_angle(c.text);
    // Presence is compared first, so refused inputs are checked too and an empty result is never
    // dereferenced.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_NEAR(*got, *c.want, 1e-4) << c.text;
    }
  }
}

TEST(CssBackground, SplittingKeepsParenthesesTogether) {
  EXPECT_EQ(split_top_level(" a(1, 2) , ,b "), (std::vector<std::string>{"a(1, 2)", "b"}));
  // One input covers several rules: a slash touching a word, a no-break space that takes more than
  // one byte in UTF-8, spaces kept inside rgb(), and an unmatched ")" that stays an ordinary
  // character of its word.
  EXPECT_EQ(split_words("0 0/ 12px\u00a0rgb(1 2 3) )x"),
            (std::vector<std::string>{"0", "0", "/", "12px", "rgb(1 2 3)", ")x"}));
}

}  // namespace
}  // namespace quobra::skin
