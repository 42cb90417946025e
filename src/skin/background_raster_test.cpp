/*
 * Checks the background painter by parsing style-sheet text, rasterising it and comparing pixels
 * with values worked out by hand. The parser is on that path, so a change in how it reads a layer
 * can fail these tests too. Samples are taken at pixel centres, which is where the half-pixel
 * terms in the expected values come from. Stop positions, radial radii and the cost bound are also
 * checked directly as numbers. The golden test paints whole built-in skins and compares them with
 * stored PNGs, or rewrites those when the environment asks for it.
 */
#include "skin/background_raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "skin/builtin_skins.h"
#include "skin/png_picture.h"

namespace quobra::skin {
namespace {

// Three different channel values, so that swapped channels or a base colour showing through by
// mistake are noticed.
constexpr Rgba8 kGrey{10, 20, 30, 255};

struct Picture {
  int w, h;
  std::vector<std::uint8_t> px;
  // Leaves out alpha and checks no bounds: x and y must lie inside a picture that is not empty.
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return {px[i], px[i + 1], px[i + 2]};
  }
};

// W and H are points and p is pixels per point, so 100 x 100 at p = 2 gives 200 x 200 pixels; `at`
// then takes pixels, not points.
Picture render(std::string_view css, float W, float H, float p = 1, Rgba8 bg = kGrey) {
  const int pw = static_cast<int>(std::lround(W * p)), ph = static_cast<int>(std::lround(H * p));
  return {pw, ph, rasterize_background(parse_css_background(css), bg, {W, H, pw, ph, p})};
}

std::array<int, 3> grey(int v) { return {v, v, v}; }

TEST(BackgroundRaster, EmptyAndTransparentLayersShowTheBase) {
  for (const char* css : {"", "transparent", "linear-gradient(transparent, rgba(255,0,0,0))",
                          "radial-gradient(circle 5px, transparent, transparent) 0 0 / 10px 10px"}) {
    const Picture pic = render(css, 20, 10);
    // The one loop that compares alpha as well: the picture must stay opaque even under layers
    // that are fully transparent.
    for (std::size_t i = 0; i < pic.px.size(); i += 4)
      ASSERT_EQ((std::array<int, 4>{pic.px[i], pic.px[i + 1], pic.px[i + 2], pic.px[i + 3]}),
                (std::array<int, 4>{10, 20, 30, 255}))
          << css;
  }
  EXPECT_TRUE(rasterize_background({}, kGrey, {10, 10, 0, 10, 1}).empty());
  EXPECT_TRUE(rasterize_background({}, kGrey, {10, 10, 10, 10, NAN}).empty());
  // A half-transparent white layer over black.
  EXPECT_EQ(render("rgba(255,255,255,.5)", 4, 4, 1, {0, 0, 0, 255}).at(1, 1), grey(128));
}

TEST(BackgroundRaster, GreyRampOfAVerticalGradient) {
  const Picture pic = render("linear-gradient(180deg, #000 0%, #fff 100%)", 100, 100);
  for (int j = 0; j < 100; ++j) {
    // Row j is sampled at its centre: row 0 gives 0.005 x 255 = 1.275, so 1, and row 99 gives
    // 253.7, so 254. Neither end of the ramp reaches pure black or white.
    const int want = static_cast<int>(std::lround((j + 0.5) / 100 * 255));
    EXPECT_EQ(pic.at(0, j), grey(want)) << j;
    EXPECT_EQ(pic.at(99, j), grey(want)) << j;
  }
  // The same ramp at two pixels per point samples every half point.
  const Picture fine = render("linear-gradient(180deg, #000 0%, #fff 100%)", 100, 100, 2);
  // Row 1 has its centre at 1.5 / 2 = 0.75 points, which gives 1.9, so a grey of 2.
  EXPECT_EQ(fine.at(0, 1), grey(static_cast<int>(std::lround(0.75 / 100 * 255))));
}

TEST(BackgroundRaster, NonRepeatingTileAtTheBottomLeft) {
  const Picture pic = render("linear-gradient(#fff, #fff) 0px 100% / 40px 40px no-repeat", 100, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // A position of 100% lines up the bottom edges: the offset is 100% of the free space, 100 -
      // 40 = 60, so the tile covers rows 60 to 99.
      const bool inside = x < 40 && y >= 60;
      ASSERT_EQ(pic.at(x, y), inside ? grey(255) : (std::array<int, 3>{10, 20, 30})) << x << "," << y;
    }
}

TEST(BackgroundRaster, TilesRepeatAlongTheirAxes) {
  // 10-point white tiles with a 5-point white square, repeated along x only.
  const Picture pic = render("linear-gradient(#fff 0 50%, transparent 50%) 0 0 / 10px 10px repeat-x", 40, 20);
  // Pixel 33 is 3 points into the fourth tile. Row 2 falls in the white half of the tile and row 7
  // in the transparent half; row 12 would be white again if the tiles also repeated downwards.
  EXPECT_EQ(pic.at(33, 2), grey(255));
  EXPECT_EQ(pic.at(33, 7), (std::array<int, 3>{10, 20, 30}));
  EXPECT_EQ(pic.at(33, 12), (std::array<int, 3>{10, 20, 30}));  // no second row of tiles
  // Negative offsets wrap too.
  const Picture shifted = render("linear-gradient(#fff 0 50%, transparent 50%) 0 -3px / 10px 10px", 20, 20);
  // With the tile moved up by 3, row 1 samples 4.5 points into it, still white, and row 3 samples
  // 6.5, transparent. Row 8 samples 11.5, which wraps to 1.5 in the next tile.
  EXPECT_EQ(shifted.at(5, 1), grey(255));
  EXPECT_EQ(shifted.at(5, 3), (std::array<int, 3>{10, 20, 30}));
  EXPECT_EQ(shifted.at(5, 8), grey(255));
}

TEST(BackgroundRaster, RadialRadii) {
  struct Case {
    const char* shape;
    float tw, th, rx, ry;
  };
  // The centre at 30% 10% of 200 x 100 is (60, 10), which leaves 140 and 90 to the far sides. The
  // farthest-corner circle is then sqrt(140² + 90²) = 166.43 and the closest-corner one sqrt(60² +
  // 10²) = 60.83. Zero radii are raised to 0.001.
  const Case cases[] = {
      {"radial-gradient(at 30% 10%, red, blue)", 200, 100, 557.9f, 93.0f},
      {"radial-gradient(circle at 30% 10%, red, blue)", 200, 100, 166.43f, 166.43f},
      {"radial-gradient(closest-side at 30% 10%, red, blue)", 200, 100, 60, 10},
      {"radial-gradient(circle closest-side at 30% 10%, red, blue)", 200, 100, 10, 10},
      {"radial-gradient(farthest-side at 30% 10%, red, blue)", 200, 100, 140, 90},
      {"radial-gradient(circle farthest-side at 30% 10%, red, blue)", 200, 100, 140, 140},
      {"radial-gradient(circle closest-corner at 30% 10%, red, blue)", 200, 100, 60.83f, 60.83f},
      {"radial-gradient(circle 40px, red, blue)", 200, 100, 40, 40},
      {"radial-gradient(50% 20px, red, blue)", 200, 100, 100, 20},
      {"radial-gradient(0px 0px, red, blue)", 200, 100, 0.001f, 0.001f},
      {"radial-gradient(at 0 0, red, blue)", 200, 100, 223.61f, 223.61f},  // k = 1 when a side is 0
  };
  for (const Case& c : cases) {
    const auto layers = parse_css_background(c.shape);
    // Stops the test before layers[0] is read from an empty list.
    ASSERT_EQ(layers.size(), 1u) << c.shape;
    const auto [rx, ry] = radial_radii(std::get<RadialGeometry>(std::get<Gradient>(layers[0]).kind), c.tw, c.th);
    EXPECT_NEAR(rx, c.rx, 0.05) << c.shape;
    EXPECT_NEAR(ry, c.ry, 0.05) << c.shape;
  }
}

TEST(BackgroundRaster, StopFixUp) {
  // Only positions matter here, so the stops keep default colours; nullopt is a stop written
  // without a position.
  auto stops = [](std::vector<std::optional<Length>> positions) {
    std::vector<ColorStop> out;
    for (auto& p : positions) out.push_back({p, {}});
    return out;
  };
  using L = Length;
  struct Case {
    std::vector<std::optional<Length>> in;
    float length;
    std::vector<float> want;
  };
  // Open stops share the gap evenly: 10% to 70% in three steps gives 30% and 50%. A position below
  // an earlier one is raised to it. Pixel lengths are divided by the line's length and become 0
  // when that is 0, while percentages stay as they are. Non-finite positions count as absent, so
  // the last case spreads 0 to 80% in steps of 0.2667.
  const Case cases[] = {
      {{L::percent(10), std::nullopt, std::nullopt, L::percent(70)}, 1, {0.1f, 0.3f, 0.5f, 0.7f}},
      {{L::percent(50), L::percent(20)}, 1, {0.5f, 0.5f}},
      {{std::nullopt, std::nullopt, std::nullopt}, 1, {0, 0.5f, 1}},
      {{L::px(10), L::px(30), std::nullopt}, 100, {0.1f, 0.3f, 1}},
      {{L::px(10), L::percent(5), L::percent(90)}, 0, {0, 0.05f, 0.9f}},
      {{L::percent(NAN), L::percent(INFINITY), L::px(-INFINITY), L::percent(80)}, 1, {0, 0.2667f, 0.5333f, 0.8f}},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = resolve_stop_positions(stops(c.in), c.length);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-4) << i;
  }
  // The hard edge shows: red above the middle, blue below.
  const Picture pic = render("linear-gradient(red 50%, blue 20%)", 4, 10);
  // Blue's 20% is raised to 50%, so both stops meet there; the centres of rows 4 and 5 lie at 45%
  // and 55%, either side of the edge.
  EXPECT_EQ(pic.at(0, 4), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(pic.at(0, 5), (std::array<int, 3>{0, 0, 255}));
}

TEST(BackgroundRaster, RepeatingAndPlainGradients) {
  // Stops at 0 and 10 points on a 100-point line repeat every tenth.
  const Picture rep = render("repeating-linear-gradient(180deg, #000 0px, #fff 10px)", 4, 100);
  const Picture plain = render("linear-gradient(180deg, #000 0px, #fff 10px)", 4, 100);
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(rep.at(0, j), rep.at(0, j + 10)) << j;
    // Eight periods further on, to show that the repetition does not drift.
    EXPECT_EQ(rep.at(0, j), rep.at(0, j + 80)) << j;
    EXPECT_EQ(rep.at(0, j), plain.at(0, j)) << j;
  }
  // Past its last stop a plain gradient holds the last colour, while the repeating one is at 0.5
  // of 10 points again in row 50, almost black.
  EXPECT_EQ(plain.at(0, 50), grey(255));
  EXPECT_NE(rep.at(0, 50), grey(255));
  // First and last at the same place: no repetition, just the edge.
  const Picture flat = render("repeating-linear-gradient(180deg, #000 50%, #fff 50%)", 4, 100);
  // The repeat length is zero here, so there is no period to wrap by.
  EXPECT_EQ(flat.at(0, 10), grey(0));
  EXPECT_EQ(flat.at(0, 90), grey(255));
}

TEST(BackgroundRaster, ConicStartsAtItsFromAngle) {
  // An odd size puts the centre in the middle of pixel 50, so the four probes below lie exactly on
  // the axes. Each axis is also a hard edge between stops, and the colour that starts there must
  // win.
  const Picture pic = render("conic-gradient(from 90deg, red 0 25%, lime 25% 50%, blue 50% 75%, #fff 75%)", 101, 101);
  EXPECT_EQ(pic.at(90, 50), (std::array<int, 3>{255, 0, 0}));    // right of the centre: the first stop
  EXPECT_EQ(pic.at(50, 90), (std::array<int, 3>{0, 255, 0}));    // below
  EXPECT_EQ(pic.at(10, 50), (std::array<int, 3>{0, 0, 255}));    // left
  EXPECT_EQ(pic.at(50, 10), (std::array<int, 3>{255, 255, 255})); // above
  const Picture from_top = render("conic-gradient(red 0 25%, lime 25%)", 101, 101);
  // About 14 degrees clockwise from the top, inside the first quarter; the next probe is at about
  // 104 degrees, just past it.
  EXPECT_EQ(from_top.at(60, 10), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(from_top.at(90, 60), (std::array<int, 3>{0, 255, 0}));
}

// "nan" and "inf" read as numbers in skin files. Every length, radius, angle
// and stop made of them must still give a defined picture: the same one as
// the value taken in its place.
TEST(BackgroundRaster, NonFiniteValuesPaintLikeTheirFallbacks) {
  struct Case {
    const char* hostile;
    const char* same_as;
  };
  const Case cases[] = {
      {"linear-gradient(nandeg, red, blue)", "linear-gradient(180deg, red, blue)"},
      {"linear-gradient(infdeg, red, blue)", "linear-gradient(180deg, red, blue)"},
      {"linear-gradient(red, blue) nanpx 0 / infpx nan%", "linear-gradient(red, blue)"},
      {"linear-gradient(red nan%, blue inf%)", "linear-gradient(red, blue)"},
      {"radial-gradient(nanpx nanpx at nan% infpx, red, blue)", "radial-gradient(0.001px 0.001px at 0 0, red, blue)"},
      {"radial-gradient(circle at infpx 0, red, blue)", "radial-gradient(circle at 0 0, red, blue)"},
      {"conic-gradient(from nandeg at inf% nan%, red, blue)", "conic-gradient(at 0 0, red, blue)"},
      {"repeating-radial-gradient(circle, red 0, blue infpx)", "repeating-radial-gradient(circle, red 0, blue)"},
  };
  for (const Case& c : cases) {
    // The parser must keep the layer; the fallback is then the painter's work and not a dropped
    // layer.
    ASSERT_EQ(parse_css_background(c.hostile).size(), 1u) << c.hostile;
    // Compared byte for byte with no tolerance: the fallback must take the same path as the plain
    // value.
    for (float p : {1.0f, 2.0f}) EXPECT_EQ(render(c.hostile, 30, 20, p).px, render(c.same_as, 30, 20, p).px) << c.hostile;
  }
  // An infinite radius is a defined limit, not a fallback.
  const Picture wide = render("radial-gradient(infpx 10px at 50% 50%, red, blue)", 30, 20);
  // With an infinite horizontal radius x no longer counts, so both ends of a row have one colour.
  EXPECT_EQ(wide.at(0, 10), wide.at(29, 10));
  // Areas of NaN or infinite size paint the base colour only where no tile reaches.
  const auto layers = parse_css_background("linear-gradient(red, blue)");
  // The pixel counts alone decide the size of the result, even when the size in points is not
  // finite.
  EXPECT_EQ(rasterize_background(layers, kGrey, {NAN, INFINITY, 8, 8, 1}).size(), 8u * 8 * 4);
}

// Small goldens, looked at when made (a failing run leaves PNGs of what it
// painted in the build folder). QUOBRA_UPDATE_GOLDENS=1 rewrites them.
TEST(BackgroundRaster, CostBoundShrinksOnlyPicturesOfManyLayers) {
  // Every built-in skin at the largest window and density is drawn as it is.
  const BackgroundArea largest{1060, 560, 2120, 1120, 2};
  for (const SkinRef& skin : build_builtin_skins()) {
    const BackgroundArea bounded = bounded_background_area(skin->layers.size(), largest);
    EXPECT_EQ(bounded.width_pixels, largest.width_pixels) << skin->id;
    EXPECT_EQ(bounded.height_pixels, largest.height_pixels) << skin->id;
  }
  // Thousands of layers: the picture shrinks until layers x pixels fits,
  // keeps its shape, and stays at least one pixel.
  const struct {
    std::size_t layers;
    BackgroundArea area;
  } cases[] = {
      {12000, {500, 560, 500, 560, 1}},
      {12000, {1060, 560, 2120, 1120, 2}},
      {5'000'000, {500, 560, 500, 560, 1}},
      {100'000'000, {20, 5000, 20, 5000, 1}},
  };
  for (const auto& c : cases) {
    const BackgroundArea b = bounded_background_area(c.layers, c.area);
    EXPECT_GE(b.width_pixels, 1);
    EXPECT_GE(b.height_pixels, 1);
    const double cost = static_cast<double>(c.layers) * b.width_pixels * b.height_pixels;
    // A side held at one pixel can break the budget: 100 million layers on 20 x 5000 scale by
    // about 0.0016, which leaves 1 x 7 pixels and 700 million steps.
    if (b.width_pixels > 1 && b.height_pixels > 1) EXPECT_LE(cost, static_cast<double>(kLayerPixelBudget)) << c.layers;
    // Whole pixels distort the shape of tiny pictures, so it is compared only from ten pixels a
    // side.
    if (b.width_pixels >= 10 && b.height_pixels >= 10)
      EXPECT_NEAR(static_cast<double>(b.width_pixels) / b.height_pixels,
                  static_cast<double>(c.area.width_pixels) / c.area.height_pixels, 0.1) << c.layers;
    // Both sides shrink by the same factor, so the cost falls with its square, hence the root. The
    // density keeps the exact factor, not the one left after rounding to whole pixels.
    EXPECT_FLOAT_EQ(b.pixels_per_point / c.area.pixels_per_point,
                    static_cast<float>(std::sqrt(kLayerPixelBudget / (static_cast<double>(c.layers) * c.area.width_pixels *
                                                                       c.area.height_pixels))));
  }
}

TEST(BackgroundRaster, Goldens) {
  const std::filesystem::path goldens = std::filesystem::path(QUOBRA_SOURCE_DIR) / "src/skin/testdata/goldens";
  const std::filesystem::path review = std::filesystem::path(QUOBRA_BINARY_DIR) / "skin-review";
  const bool update = std::getenv("QUOBRA_UPDATE_GOLDENS") != nullptr;
  const std::vector<SkinRef> skins = build_builtin_skins();
  for (const char* id : {"felmora", "felmora-light", "pizza", "aliens"}) {
    SkinRef skin;
    for (const SkinRef& s : skins)
      if (s->id == id) skin = s;
    // An id that no built-in skin has leaves the pointer null, and it is dereferenced next.
    ASSERT_TRUE(skin);
    for (int p : {1, 2}) {
      const int pw = 100 * p, ph = 112 * p;
      RgbaPicture picture{pw, ph,
                          rasterize_background(skin->layers, skin->palette.bg,
                                               {100, 112, pw, ph, static_cast<float>(p)})};
      const std::filesystem::path file = goldens / (std::string(id) + "@" + std::to_string(p) + ".png");
      if (update) {
        std::filesystem::create_directories(goldens);
        ASSERT_TRUE(write_png(file, picture));
        // An update run compares nothing.
        continue;
      }
      auto golden = read_png(file);
      ASSERT_TRUE(golden) << golden.error();
      // The sizes must match first, since the loop below indexes the golden by the painted
      // picture's length.
      ASSERT_EQ(golden->width, pw);
      ASSERT_EQ(golden->height, ph);
      int worst = 0;
      for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(picture.pixels[i]) - int(golden->pixels[i])));
      // Differences of up to 2 in a byte pass, which leaves room for rounding. The picture is
      // saved before the check fails, and a failed save is ignored.
      if (worst > 2) {
        std::filesystem::create_directories(review);
        (void)write_png(review / file.filename(), picture);
      }
      EXPECT_LE(worst, 2) << file.filename() << " differs; see " << review.string();
    }
  }
}

}  // namespace
}  // namespace quobra::skin
