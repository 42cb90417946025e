#include "skin/text_contrast.h"

#include <gtest/gtest.h>

#include <array>

namespace quobra::skin {
namespace {

constexpr Rgba8 kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

TEST(TextContrast, RatiosAsTheGuidelinesGiveThem) {
  struct Case {
    Rgba8 a, b;
    double ratio;
  } cases[] = {
      {kBlack, kWhite, 21.0},
      {kWhite, kBlack, 21.0},
      {{119, 119, 119, 255}, kWhite, 4.48},  // #777 on white, just short of 4.5
      {{0, 0, 255, 255}, kWhite, 8.59},
      {{255, 0, 0, 255}, kWhite, 4.0},
      {{18, 168, 112, 255}, {220, 235, 255, 255}, 2.53},
      {{90, 90, 90, 255}, {90, 90, 90, 255}, 1.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.01);
  EXPECT_EQ(over_opaque({0, 0, 128, 128}, kWhite), (Rgba8{127, 127, 255, 255}));
}

TEST(TextContrast, AColourThatReadsIsKept) {
  const std::array<Rgba8, 2> surfaces{kWhite, Rgba8{240, 244, 250, 255}};
  for (Rgba8 c : {Rgba8{0, 0, 255, 255}, Rgba8{200, 30, 40, 255}, Rgba8{0, 0, 0, 0}})
    EXPECT_EQ(readable_on(c, surfaces, 3.0), c);
}

// Only the lightness moves, and no further than it must: darker on light
// surfaces, lighter on dark ones, and the nearest side when surfaces lie on
// both.
TEST(TextContrast, AColourThatDoesNotReadMovesItsLightnessOnlyAsFarAsItMust) {
  struct Case {
    const char* what;
    Rgba8 colour;
    std::vector<Rgba8> surfaces;
    bool darker;
  } cases[] = {
      {"green on white", {94, 211, 160, 255}, {kWhite}, true},
      {"blue on near black", {20, 40, 110, 255}, {{10, 12, 20, 255}}, false},
      {"yellow on white and pale blue", {242, 184, 75, 255}, {kWhite, {220, 235, 255, 255}}, true},
      {"dark grey between black and white", {40, 40, 40, 255}, {kBlack, kWhite}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rgba8 text = readable_on(c.colour, c.surfaces, 3.0);
    EXPECT_GE(worst_contrast(text, c.surfaces), 3.0);
    EXPECT_LT(worst_contrast(text, c.surfaces), 3.2) << "no further than it must";
    EXPECT_EQ(relative_luminance(text) < relative_luminance(c.colour), c.darker);
    // Same hue: the channels keep their order.
    const auto order = [](Rgba8 x) { return std::array<bool, 3>{x.r >= x.g, x.g >= x.b, x.r >= x.b}; };
    if (c.colour.r != c.colour.g) EXPECT_EQ(order(text), order(c.colour));
    EXPECT_EQ(text.a, 255);
  }
}

TEST(TextContrast, TranslucentAndUnreachable) {
  // A half-transparent colour keeps its alpha and reads once laid over.
  const Rgba8 half{60, 100, 40, 128};
  const Rgba8 text = readable_on(half, std::array{kWhite}, 3.0);
  EXPECT_EQ(text.a, 128);
  EXPECT_GE(contrast_ratio(over_opaque(text, kWhite), kWhite), 3.0);
  // 5:1 against black and white at once exists for no colour: the one that
  // comes closest (a grey near the middle, about 4.58:1 to both).
  const std::array surfaces{kBlack, kWhite};
  const Rgba8 best = readable_on({128, 128, 128, 255}, surfaces, 5.0);
  EXPECT_GT(worst_contrast(best, surfaces), 4.5);
  EXPECT_LT(worst_contrast(best, surfaces), 5.0);
}

}  // namespace
}  // namespace quobra::skin
