// The raster core: blend rules, mask operations, blur, shapes, the dot font,
// colours, gradients, vignette, grain, stars and the seeded generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <algorithm>
#include <array>
#include <string>

#include "skin_scenes/bitmap_font.h"
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_canvas.h"
#include "skin_scenes/scene_rng.h"
#include "skin_scenes/shape_masks.h"

namespace quobra::scenes {
namespace {

CoverageMask single_pixel(std::size_t w, std::size_t h, std::size_t x, std::size_t y) {
  CoverageMask m(w, h);
  m.at(x, y) = 1.0f;
  return m;
}

std::size_t nonzero_in_row(const CoverageMask& m, std::size_t y) {
  std::size_t n = 0;
  // Running sums in floats leave residues of about 1e-8 behind a peak.
  for (std::size_t x = 0; x < m.width; ++x) n += m.at(x, y) > 1e-6f;
  return n;
}

void set_values(CoverageMask& m, std::initializer_list<float> values) {
  std::ranges::copy(values, m.writable_values().begin());
}

float mask_max(const CoverageMask& m) { return *std::max_element(m.values().begin(), m.values().end()); }

SceneCanvas filled(std::size_t w, std::size_t h, ScenePixel p) {
  SceneCanvas c(w, h);
  for (ScenePixel& q : c.pixels) q = p;
  return c;
}

// ---- blend rules and mask operations ----

TEST(BlendRules, PaintClampsCoverageAndSkipsNonPositive) {
  const SceneColour red{1.0f, 0.0f, 0.0f};
  SceneCanvas c = filled(4, 1, {0.2f, 0.4f, 0.6f});
  CoverageMask m(4, 1);
  set_values(m, {1.7f, -0.2f, 0.0f, std::numeric_limits<float>::quiet_NaN()});
  paint_mask(c, m, red);
  EXPECT_EQ(c.pixels[0].r, 1.0f);
  EXPECT_EQ(c.pixels[0].g, 0.0f);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(c.pixels[i].g, 0.4f) << i;
  // Opacity scales the coverage before the clamp.
  SceneCanvas d = filled(1, 1, {0.0f, 0.0f, 0.0f});
  CoverageMask half(1, 1);
  set_values(half, {0.5f});
  paint_mask(d, half, red, 0.2f);
  EXPECT_FLOAT_EQ(d.pixels[0].r, 0.1f);
}

TEST(BlendRules, LightNeverLowersAndNeverPassesOne) {
  SceneCanvas c = filled(3, 1, {0.5f, 0.9f, 0.0f});
  CoverageMask m(3, 1);
  set_values(m, {0.5f, 3.0f, -1.0f});
  add_light(c, m, {0.4f, 0.4f, 0.4f}, 1.0f);
  EXPECT_FLOAT_EQ(c.pixels[0].r, 0.7f);
  EXPECT_EQ(c.pixels[1].g, 1.0f);
  EXPECT_EQ(c.pixels[2].r, 0.5f);  // negative light is ignored, not subtracted
}

TEST(MaskOperations, ClampsAndFades) {
  CoverageMask a(4, 1);
  set_values(a, {0.0f, 0.2f, 0.5f, 1.0f});
  const CoverageMask emptied = mask_subtract(a, a);
  for (float v : emptied.values()) EXPECT_EQ(v, 0.0f);
  const CoverageMask scaled = constant_mask(a, 0.05f);
  EXPECT_FLOAT_EQ(scaled.values()[3], 0.05f);
  const CoverageMask tripled = constant_mask(a, 3.0f);
  EXPECT_EQ(tripled.values()[2], 1.0f);
  EXPECT_FLOAT_EQ(tripled.values()[1], 0.6f);
  EXPECT_EQ(mask_add(a, a).values()[2], 1.0f);
  mask_max_in_place(a, constant_mask(a, 3.0f));
  EXPECT_EQ(a.values()[2], 1.0f);

  // Rows centred above 54 % vanish, rows below 60 % stay whole.
  CoverageMask ones(1, 100);
  std::ranges::fill(ones.writable_values(), 1.0f);
  const CoverageMask faded = fade_mask_vertical(ones, 0.54f, 0.6f);
  EXPECT_EQ(faded.values()[53], 0.0f);   // centre 0.535
  EXPECT_GT(faded.values()[56], 0.0f);
  EXPECT_LT(faded.values()[56], 1.0f);
  EXPECT_EQ(faded.values()[60], 1.0f);   // centre 0.605
}

TEST(Smoothstep, ZeroSpanIsAStepAndReversedEdgesFall) {
  // A zero-height box is the one place the scenes hit the guard: its peak is
  // the product of two half-way edges.
  const CoverageMask line = rounded_box_mask(1, 10, 0.0f, 0.55f, 1.0f, 0.55f, 0.5f);
  EXPECT_FLOAT_EQ(mask_max(line), 0.25f);
  EXPECT_FLOAT_EQ(line.values()[5], 0.25f);
}

// ---- blur ----

TEST(BlurMask, BoxRadiusFromTheFloatRadius) {
  // Three passes of 2n + 1 spread one pixel over 6n + 1 columns.
  const struct {
    float radius;
    std::size_t n;
  } cases[] = {{0.3f, 1}, {0.8f, 1}, {1.4f, 1}, {1.5f, 2}, {2.5f, 3}, {7.0f, 7}};
  for (const auto& c : cases) {
    const CoverageMask blurred = blur_mask(single_pixel(61, 61, 30, 30), c.radius);
    EXPECT_EQ(nonzero_in_row(blurred, 30), 6 * c.n + 1) << c.radius;
    const float sum = std::accumulate(blurred.values().begin(), blurred.values().end(), 0.0f);
    EXPECT_NEAR(sum, 1.0f, 1e-5f) << c.radius;
    // Symmetric about the lit pixel.
    for (std::size_t d = 1; d < 25; ++d) EXPECT_NEAR(blurred.at(30 - d, 30), blurred.at(30 + d, 30), 1e-6f);
    EXPECT_NEAR(blurred.at(27, 30), blurred.at(30, 27), 1e-6f);
  }
}

TEST(BlurMask, NonPositiveRadiusCopiesAndEdgesRepeat) {
  CoverageMask m = single_pixel(9, 7, 0, 0);
  m.at(8, 6) = 0.25f;
  EXPECT_EQ(blur_mask(m, 0.0f).values(), m.values());
  EXPECT_EQ(blur_mask(m, -3.0f).values(), m.values());
  CoverageMask ones(13, 5);
  std::ranges::fill(ones.writable_values(), 1.0f);
  const CoverageMask blurred = blur_mask(ones, 9.0f);
  for (float v : blurred.values()) EXPECT_NEAR(v, 1.0f, 1e-6f);
}

TEST(BlurMask, RunningSumsEqualClampedMeans) {
  // A direct mean over the clamped window, pass by pass, is the reference;
  // a window off by one sample either way misses it by far more.
  CoverageMask m(23, 17);
  SceneRng rng(5);
  for (float& v : m.writable_values()) v = rng.next_f32();
  const auto n = 2;
  auto box = [&](const std::vector<float>& from, std::size_t w, std::size_t h, bool rows) {
    std::vector<float> out(from.size());
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        float sum = 0.0f;
        for (int k = -n; k <= n; ++k) {
          const long xi = std::clamp<long>(static_cast<long>(x) + (rows ? k : 0), 0, static_cast<long>(w) - 1);
          const long yi = std::clamp<long>(static_cast<long>(y) + (rows ? 0 : k), 0, static_cast<long>(h) - 1);
          sum += from[static_cast<std::size_t>(yi) * w + static_cast<std::size_t>(xi)];
        }
        out[y * w + x] = sum / 5.0f;
      }
    }
    return out;
  };
  std::vector<float> want = m.values();
  for (int pass = 0; pass < 3; ++pass) want = box(box(want, 23, 17, true), 23, 17, false);
  const CoverageMask got = blur_mask(m, 2.0f);
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(got.values()[i], want[i], 2e-6f) << i;
}

// ---- shapes ----

// ---- mask boxes ----

// Every value outside a mask's box is zero: the blends and operations work
// inside the boxes only, so a value there would be lost.
void expect_zero_outside_box(const CoverageMask& m, const std::string& what) {
  const MaskBox& box = m.box();
  for (std::size_t y = 0; y < m.height; ++y) {
    for (std::size_t x = 0; x < m.width; ++x) {
      const bool inside = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
      if (!inside) ASSERT_EQ(m.at(x, y), 0.0f) << what << " at " << x << "," << y;
    }
  }
}

TEST(MaskBoxes, ShapesOperationsAndBlursKeepEveryValueInTheirBox) {
  const std::size_t w = 61;
  const std::size_t h = 47;
  const ScenePoint star[] = {{0.1f, 0.9f}, {0.3f, 0.2f}, {0.5f, 0.95f}, {0.05f, 0.4f}, {0.55f, 0.45f}};
  const CoverageMask disc = ellipse_mask(w, h, 0.7f, 0.3f, 0.2f, 0.25f, 1.5f);
  const CoverageMask bar = rounded_box_mask(w, h, 0.05f, 0.6f, 0.5f, 0.7f, 2.0f);
  const struct {
    std::string what;
    CoverageMask mask;
  } cases[] = {
      {"ellipse", disc},
      {"box", bar},
      {"segment", segment_mask(w, h, 0.9f, 0.9f, 0.6f, 0.1f, 0.05f, 0.8f)},
      {"polygon", polygon_mask(w, h, star, 0.4f)},
      {"blurred polygon", polygon_mask(w, h, star, 2.5f)},
      {"text", bitmap_text_mask(w, h, "AB", 0.2f, 0.2f, 0.1f)},
      {"add", mask_add(disc, bar)},
      {"multiply", mask_multiply(disc, bar)},
      {"subtract", mask_subtract(bar, disc)},
      {"constant", constant_mask(disc, 0.3f)},
      {"fade", fade_mask_vertical(bar, 0.6f, 0.7f)},
      {"blur of a corner", blur_mask(rounded_box_mask(w, h, 0.0f, 0.0f, 0.1f, 0.1f, 0.5f), 6.0f)},
      {"blur", blur_mask(disc, 4.0f)},
  };
  for (const auto& c : cases) expect_zero_outside_box(c.mask, c.what);
}

TEST(MaskBoxes, BoundedBlurIsTheFullWalkAndReusedBuffersStartAtZero) {
  // The same blur of a small shape, once from its box and once from a mask
  // whose box is the whole canvas: the same floats, to the last bit.
  const CoverageMask shape = ellipse_mask(80, 50, 0.6f, 0.4f, 0.1f, 0.15f, 1.0f);
  CoverageMask whole(80, 50);
  std::ranges::copy(shape.values(), whole.writable_values().begin());
  for (float radius : {0.8f, 3.0f, 30.0f, 200.0f}) {
    EXPECT_EQ(blur_mask(shape, radius).values(), blur_mask(whole, radius).values()) << radius;
  }
  {
    CoverageMask used(80, 50);
    std::ranges::fill(used.writable_values(), 0.7f);
  }
  const CoverageMask fresh(80, 50);
  for (float v : fresh.values()) ASSERT_EQ(v, 0.0f);
  release_mask_buffers();
}

TEST(ShapeMasks, BoxRampIsCentredOnTheEdge) {
  const CoverageMask soft = rounded_box_mask(100, 10, 0.0f, -4.0f, 0.5f, 5.0f, 16.0f);
  EXPECT_NEAR(soft.at(0, 5), 0.547f, 0.001f);
  for (float feather : {0.5f, 0.3f, 0.0f}) {
    const CoverageMask hard = rounded_box_mask(100, 10, 0.0f, -4.0f, 0.5f, 5.0f, feather);
    EXPECT_EQ(hard.at(0, 5), 1.0f) << feather;
  }
  EXPECT_EQ(rounded_box_mask(40, 30, 0.2f, 0.2f, 0.1f, 0.1f, 0.5f).values(),
            rounded_box_mask(40, 30, 0.1f, 0.1f, 0.2f, 0.2f, 0.5f).values());
  EXPECT_EQ(rounded_box_mask(40, 30, 0.1f, 0.1f, 0.5f, 0.5f, 0.3f).values(),
            rounded_box_mask(40, 30, 0.1f, 0.1f, 0.5f, 0.5f, 0.5f).values());
  const CoverageMask tiny = rounded_box_mask(40, 30, 1.2f, 1.2f, 1.5f, 1.5f, 2.0f);
  for (float v : tiny.values()) EXPECT_EQ(v, 0.0f);
}

TEST(ShapeMasks, EllipseFallOffIsCutOnePixelBeyondTheRim) {
  // Radius 16 px with feather 8: the formula falls off to 24 px, but only
  // columns 47 ... 80 are computed.
  const CoverageMask m = ellipse_mask(128, 128, 0.5f, 0.5f, 0.125f, 0.125f, 8.0f);
  EXPECT_GT(m.at(47, 64), 0.0f);
  EXPECT_LT(m.at(47, 64), 1.0f);
  EXPECT_EQ(m.at(46, 64), 0.0f);
  EXPECT_GT(m.at(80, 64), 0.0f);
  EXPECT_EQ(m.at(81, 64), 0.0f);
  EXPECT_EQ(m.at(64, 46), 0.0f);
  EXPECT_EQ(m.at(64, 64), 1.0f);

  // One pixel of radius with feather 0.9: full at the centre, gone within
  // 1.9 pixels of it.
  const CoverageMask dot = ellipse_mask(21, 21, 10.5f / 21.0f, 10.5f / 21.0f, 1.0f / 21.0f, 1.0f / 21.0f, 0.9f);
  EXPECT_EQ(dot.at(10, 10), 1.0f);
  EXPECT_EQ(dot.at(11, 10), 1.0f);  // 1 px: on the rim
  EXPECT_GT(dot.at(11, 11), 0.0f);  // 1.41 px: in the soft band
  EXPECT_LT(dot.at(11, 11), 1.0f);
  EXPECT_EQ(dot.at(12, 10), 0.0f);  // 2 px
}

TEST(ShapeMasks, PolygonIsEvenOddAtPixelCentres) {
  // A star drawn as its ten outline points fills its centre; the same star
  // drawn as a five-point pentagram leaves the centre empty.
  std::vector<ScenePoint> outline;
  std::vector<ScenePoint> pentagram;
  for (int k = 0; k < 10; ++k) {
    const float a = (-90.0f + 36.0f * static_cast<float>(k)) * 0.017453292f;
    const float rho = k % 2 == 0 ? 0.4f : 0.16f;
    outline.push_back({0.5f + rho * cosf(a), 0.5f + rho * sinf(a)});
  }
  for (int k : {0, 4, 8, 2, 6}) pentagram.push_back(outline[static_cast<std::size_t>(k)]);
  const CoverageMask filled_star = polygon_mask(64, 64, outline, 0.4f);
  const CoverageMask crossed = polygon_mask(64, 64, pentagram, 0.4f);
  EXPECT_EQ(filled_star.at(32, 32), 1.0f);
  EXPECT_EQ(crossed.at(32, 32), 0.0f);
  EXPECT_EQ(filled_star.at(32, 8), 1.0f);  // the top point
  EXPECT_EQ(crossed.at(32, 8), 1.0f);
  for (float v : filled_star.values()) EXPECT_TRUE(v == 0.0f || v == 1.0f);
  // Above 0.4 the hard mask is blurred with the feather as radius.
  EXPECT_EQ(polygon_mask(64, 64, outline, 0.6f).values(), blur_mask(filled_star, 1.0f).values());
  EXPECT_EQ(polygon_mask(64, 64, std::span(outline).first(2), 0.4f).values(), CoverageMask(64, 64).values());
}

TEST(ShapeMasks, SegmentOfEqualEndsIsASoftDisc) {
  // R = 0.1 x 50 = 5 px, feather 1: full within 4 px, empty beyond 6 px.
  const CoverageMask disc = segment_mask(50, 80, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 1.0f);
  EXPECT_EQ(disc.at(25, 40), 1.0f);
  EXPECT_EQ(disc.at(28, 40), 1.0f);   // 3.5 px
  EXPECT_GT(disc.at(29, 40), 0.0f);   // 4.5 px
  EXPECT_LT(disc.at(29, 40), 1.0f);
  EXPECT_EQ(disc.at(31, 40), 0.0f);   // 6.5 px
  EXPECT_EQ(disc.at(25, 33), 0.0f);
}

// ---- font ----

TEST(BitmapFont, CaseFoldingAndQuestionMarks) {
  const auto mask = [](std::string_view words) { return bitmap_text_mask(120, 20, words, 0.05f, 0.1f, 0.1f).values(); };
  EXPECT_EQ(mask("bar"), mask("BAR"));
  EXPECT_EQ(mask("Bar"), mask("BAR"));
  // Characters outside the table, whole UTF-8 characters included, draw one
  // question mark each; invalid bytes draw one each too.
  for (std::string_view odd : {"[", "\xC3\xA9", "\n", "#", "@", "{", "\xFF", "\xE2\x82"}) {
    EXPECT_EQ(bitmap_text_mask(60, 20, odd, 0.0f, 0.1f, 0.1f).values(),
              bitmap_text_mask(60, 20, "?", 0.0f, 0.1f, 0.1f).values())
        << odd;
  }
  // A space advances the pen and draws nothing.
  std::vector<float> a_then_b = mask("A");
  const std::vector<float> b = mask("  B");
  for (std::size_t i = 0; i < b.size(); ++i) a_then_b[i] = std::max(a_then_b[i], b[i]);
  EXPECT_EQ(mask("A B"), a_then_b);
  EXPECT_EQ(mask(""), CoverageMask(120, 20).values());
}

TEST(BitmapFont, DotsAreSoftSquaresThatMergeByMaximum) {
  // Cells of 10 px with the pen half a pixel in: the edge between two dots
  // of "-" falls on the centre of pixel 10, where each dot gives 0.5; the
  // merge keeps 0.5 (a sum would give 1).
  const CoverageMask dash = bitmap_text_mask(80, 70, "-", 0.5f / 80.0f, 0.0f, 10.0f / 70.0f);
  EXPECT_FLOAT_EQ(dash.at(10, 35), 0.5f);
  EXPECT_EQ(dash.at(5, 35), 1.0f);
  EXPECT_EQ(dash.at(5, 25), 0.0f);
  EXPECT_LE(mask_max(dash), 1.0f);
  // Size 0 still makes 0.05-pixel cells, which draw next to nothing.
  EXPECT_LT(mask_max(bitmap_text_mask(50, 50, "WWW", 0.1f, 0.1f, 0.0f)), 0.05f);
  // Clipped at every edge without touching memory outside the mask.
  const CoverageMask left = bitmap_text_mask(30, 20, "HH", -0.3f, -0.2f, 0.2f);
  EXPECT_GT(mask_max(left), 0.0f);
  const CoverageMask right = bitmap_text_mask(30, 20, "HHHHHHHH", 0.5f, 0.7f, 0.2f);
  EXPECT_GT(mask_max(right), 0.0f);
}

TEST(BitmapFont, NeonOfEmptyTextLeavesTheCanvas) {
  SceneCanvas c = filled(30, 20, {0.1f, 0.2f, 0.3f});
  const auto before = c.pixels;
  neon_text_mask(c, "", {1.0f, 0.0f, 0.5f}, 0.1f, 0.1f, 0.05f, 5.0f, 0.5f);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(c.pixels[i].g, before[i].g);
  neon_text_mask(c, "HI", {1.0f, 0.0f, 0.5f}, 0.1f, 0.1f, 0.05f, 5.0f, 0.5f);
  EXPECT_GT(c.pixels[4 * 30 + 5].r, 0.1f);
}

TEST(BitmapFont, TableRowsAsStored) {
  EXPECT_EQ(glyph_rows(U'Q'), (std::array<std::uint8_t, 7>{14, 17, 17, 17, 21, 18, 13}));
  EXPECT_EQ(glyph_rows(U'q'), glyph_rows(U'Q'));
  EXPECT_EQ(glyph_rows(U' '), (std::array<std::uint8_t, 7>{}));
  EXPECT_EQ(glyph_rows(U'%'), glyph_rows(U'?'));
  EXPECT_EQ(glyph_rows(U'\u00E9'), glyph_rows(U'?'));
  EXPECT_EQ(glyph_rows(U'Z'), (std::array<std::uint8_t, 7>{31, 1, 2, 4, 8, 16, 31}));
}

// ---- colours, gradient, vignette, grain ----

TEST(SceneColours, OwnParserWithoutShortForms) {
  const struct {
    std::string_view text;
    SceneColour want;
  } cases[] = {
      {"#0A1A3C", {10 / 255.0f, 26 / 255.0f, 60 / 255.0f}},
      {"#0a1a3c", {10 / 255.0f, 26 / 255.0f, 60 / 255.0f}},
      {"0A1A3C", {10 / 255.0f, 26 / 255.0f, 60 / 255.0f}},
      {"#0A1", {10 / 255.0f, 0.0f, 0.0f}},
      {"#zz0000", {0.0f, 0.0f, 0.0f}},
      {"#FFz0FF", {1.0f, 0.0f, 1.0f}},
      {"", {}},
      {"##FFFFFF", {15 / 255.0f, 1.0f, 1.0f}},  // only one number sign is skipped
  };
  for (const auto& c : cases) EXPECT_EQ(parse_scene_colour(c.text), c.want) << c.text;
}

TEST(Gradient, StopsInAnyOrderAndEqualStopsWithoutBlend) {
  const GradientStop shuffled[] = {{1.0f, "#050B1A"}, {0.0f, "#071229"}, {0.55f, "#0A1A3C"}};
  const GradientStop sorted[] = {{0.0f, "#071229"}, {0.55f, "#0A1A3C"}, {1.0f, "#050B1A"}};
  SceneCanvas a(7, 40);
  SceneCanvas b(7, 40);
  fill_vertical_gradient(a, shuffled);
  fill_vertical_gradient(b, sorted);
  for (std::size_t i = 0; i < a.pixels.size(); ++i) ASSERT_EQ(a.pixels[i].b, b.pixels[i].b);

  // One row sits half way between stops at 0 and 1.
  const GradientStop ends[] = {{0.0f, "#000000"}, {1.0f, "#FF6600"}};
  SceneCanvas one(3, 1);
  fill_vertical_gradient(one, ends);
  EXPECT_FLOAT_EQ(one.pixels[0].r, 0.5f);
  EXPECT_FLOAT_EQ(one.pixels[2].g, 0.2f);

  const GradientStop step[] = {{0.0f, "#000000"}, {0.5f, "#FF0000"}, {0.5f, "#00FF00"}, {1.0f, "#00FF00"}};
  SceneCanvas s(1, 10);
  fill_vertical_gradient(s, step);
  EXPECT_FLOAT_EQ(s.pixels[4].r, 0.9f);  // centre 0.45: 90 % toward red
  EXPECT_EQ(s.pixels[4].g, 0.0f);
  EXPECT_EQ(s.pixels[5].r, 0.0f);        // centre 0.55: all green
  EXPECT_EQ(s.pixels[5].g, 1.0f);
}

TEST(Vignette, CornersAtOneMinusStrengthCentreUntouched) {
  SceneCanvas c = filled(9, 7, {0.8f, 0.8f, 0.8f});
  add_vignette(c, 0.0f);
  for (const ScenePixel& p : c.pixels) EXPECT_EQ(p.r, 0.8f);
  add_vignette(c, 0.35f);
  EXPECT_FLOAT_EQ(c.pixels[0].r, 0.8f * 0.65f);
  EXPECT_FLOAT_EQ(c.pixels[8].g, 0.8f * 0.65f);
  EXPECT_FLOAT_EQ(c.pixels[62].b, 0.8f * 0.65f);
  EXPECT_EQ(c.pixels[3 * 9 + 4].r, 0.8f);
}

TEST(Grain, FixedHashClampedChannels) {
  EXPECT_EQ(grain_hash(0, 0), 488695774u);
  EXPECT_EQ(grain_hash(1, 0), 488695774u + 374761393u);
  // Unsigned wrap-around, not signed overflow, past the first few pixels.
  EXPECT_EQ(grain_hash(1399, 1399), 1399u * 374761393u + 1399u * 668265263u + 488695774u);
  std::uint32_t h = 488695774u;
  h ^= h >> 13;
  h *= 1274126177u;
  EXPECT_EQ(grain_noise(0, 0), static_cast<float>((h >> 16) ^ (h & 0xFFFFFFu)) / 16777215.0f);

  SceneCanvas same = filled(5, 5, {0.5f, 0.5f, 0.5f});
  add_grain(same, 0.0f);
  for (const ScenePixel& p : same.pixels) EXPECT_EQ(p.r, 0.5f);
  SceneCanvas wild = filled(40, 40, {0.99f, 0.01f, 0.5f});
  add_grain(wild, 0.5f);
  for (const ScenePixel& p : wild.pixels) {
    EXPECT_GE(p.g, 0.0f);
    EXPECT_LE(p.r, 1.0f);
  }
}

// ---- stars and the generator ----

TEST(SceneRng, SeedTwentyThree) {
  SceneRng first(23);
  EXPECT_EQ(first.next_u64(), 0x68717b04766821e8ULL);
  SceneRng rng(23);
  const float want[] = {0.4079816f, 0.3083777f, 0.5763273f, 0.4741647f, 0.9153317f};
  for (float w : want) EXPECT_NEAR(rng.next_f32(), w, 5e-8f);
  // Seeds wrap modulo 2^64 and the state is never even.
  EXPECT_EQ(SceneRng(0).state() & 1u, 1u);
  EXPECT_EQ(SceneRng(~0ULL).state() & 1u, 1u);
}

TEST(Stars, CountFollowsAreaWithinBudget) {
  EXPECT_EQ(star_count(200, 150, 90), 10u);
  EXPECT_EQ(star_count(50, 50, 90), 8u);
  EXPECT_EQ(star_count(1400, 1400, 90), 90u);
  EXPECT_EQ(star_count(1400, 900, 240), 240u);
  EXPECT_EQ(star_count(1, 1, 5), 5u);  // the budget caps the minimum too

  SceneCanvas a(120, 90);
  SceneCanvas b(120, 90);
  scatter_stars(a, 90, 23, 0.7f, 0.0014f);
  scatter_stars(b, 90, 23, 0.7f, 0.0014f);
  float brightest = 0.0f;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    ASSERT_EQ(a.pixels[i].r, b.pixels[i].r);
    brightest = std::max(brightest, a.pixels[i].r);
  }
  EXPECT_GT(brightest, 0.1f);
}

TEST(FloatArithmetic, ScenesRelyOnTheseSums) {
  // The last "america" column sits exactly on its 0.86 limit.
  EXPECT_EQ(0.12f + 0.185f * 4.0f, 0.86f);
}

}  // namespace
}  // namespace quobra::scenes
