// Value noise, terrain profiles, lightning bolts and mountain layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "skin_scenes/lightning_bolts.h"
#include "skin_scenes/lightning_scene.h"
#include "skin_scenes/moon_scene.h"
#include "skin_scenes/mountain_ranges.h"
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/shape_masks.h"
#include "skin_scenes/value_noise.h"

namespace quobra::scenes {
namespace {

// Gives a canvas of one colour, so that any paint shows up as a changed pixel.
SceneCanvas filled(std::size_t w, std::size_t h, ScenePixel p) {
  SceneCanvas c(w, h);
  for (ScenePixel& q : c.pixels) q = p;
  return c;
}

// Compares exactly, without a tolerance. It walks the pixels of a and reads b at the same indices,
// so both canvases must have the same size.
bool same_pixels(const SceneCanvas& a, const SceneCanvas& b) {
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    if (a.pixels[i].r != b.pixels[i].r || a.pixels[i].g != b.pixels[i].g || a.pixels[i].b != b.pixels[i].b) {
      return false;
    }
  }
  return true;
}

// ---- value noise ----

TEST(ValueNoise, HashOfWorkedCells) {
  // Each row sets just one of the four inputs, so a failure tells which of them is mixed in
  // differently. The integers fit in 24 bits, which a float holds exactly, and that allows the
  // exact comparison.
  const struct {
    std::int32_t x, y;
    std::uint32_t seed, octave, v;
  } cases[] = {{1, 0, 0, 0, 1339862}, {0, 1, 0, 0, 11379749}, {0, 0, 5, 0, 6679649}, {0, 0, 0, 1, 13429384}};
  for (const auto& c : cases) {
    EXPECT_EQ(value_hash(c.x, c.y, c.seed, c.octave), static_cast<float>(c.v) / 16777215.0f) << c.v;
  }
  EXPECT_NEAR(value_hash(1, 0, 0, 0), 0.0798620f, 1e-7f);
  // Octave k + 1 of seed s hashes like octave k of seed s + 101.
  for (std::int32_t x : {-7, 0, 3, 1000}) EXPECT_EQ(value_hash(x, 2, 9, 3), value_hash(x, 2, 110, 2));
  // Cells wrap as unsigned numbers: -1 is 0xFFFFFFFF, far cells stay in range.
  EXPECT_GE(value_hash(-1, std::numeric_limits<std::int32_t>::min(), ~0u, 7), 0.0f);
  EXPECT_LE(value_hash(std::numeric_limits<std::int32_t>::max(), -1, ~0u, 7), 1.0f);
}

// Casting a NaN or a value beyond the 32-bit range straight to an integer is undefined in C++, so
// these results must come from explicit handling. The -0.25 case asks for rounding down:
// truncation would give 0 and make cell 0 twice as wide.
TEST(ValueNoise, CellIndexSaturatesAndNanIsCellZero) {
  EXPECT_EQ(noise_cell_index(2.75f), 2);
  EXPECT_EQ(noise_cell_index(-0.25f), -1);
  EXPECT_EQ(noise_cell_index(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(noise_cell_index(3e9f), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(noise_cell_index(-3e9f), std::numeric_limits<std::int32_t>::min());
}

TEST(ValueNoise, ProfileValues) {
  // The figures are rounded to four decimals, an error of up to 5e-5, and the tolerance of 6e-5 is
  // just above that.
  const float want[] = {0.3725f, 0.4265f, 0.5619f, 0.6838f, 0.6788f, 0.5591f, 0.4022f, 0.4098f};
  const auto p = noise_profile(8, 2, 3, 5);
  ASSERT_EQ(p.size(), 8u);
  for (std::size_t j = 0; j < 8; ++j) EXPECT_NEAR(p[j], want[j], 6e-5f) << j;
  EXPECT_EQ(noise_profile(8, 2, 3, 5), p);
  // One octave on a cell start: the single sample of a one-sample profile
  // sits at 0.5 of two cells, the start of cell 1.
  EXPECT_EQ(noise_profile(1, 2, 1, 77)[0], value_hash(1, 0, 77, 0));
  // Bases 0 and 1 have the two cells of base 2 in the first octave.
  EXPECT_EQ(noise_profile(33, 0, 1, 4), noise_profile(33, 2, 1, 4));
  EXPECT_EQ(noise_profile(33, 1, 1, 4), noise_profile(33, 2, 1, 4));
  // No octaves must give plain zeros, not the NaN that dividing by an empty weight sum would give.
  EXPECT_EQ(noise_profile(5, 3, 0, 4), std::vector<float>(5, 0.0f));
  for (float v : noise_profile(500, 3, 7, 1)) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(ValueNoise, FieldsStayInRangeAndSquareCellsFollowTheAspect) {
  // The field is one flat list of 40 * 20 values.
  const auto f = noise_field(40, 20, 4, 3, 9);
  ASSERT_EQ(f.size(), 800u);
  for (float v : f) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  // With square cells a canvas half as tall has half the cells down, which
  // noise_field_xy gives when asked for them.
  EXPECT_EQ(noise_field(40, 20, 4, 1, 9), noise_field_xy(40, 20, 4, 2, 1, 9));
  EXPECT_EQ(noise_field(40, 20, 4, 3, 9), f);
}

TEST(RidgeProfile, PercentilesFoldToZeroAndOneSampleGivesZero) {
  // A single sample has no spread to scale by, so the result is fixed at 0.
  EXPECT_EQ(ridge_profile(1, 4, 6, 185), std::vector<float>{0.0f});
  const auto r = ridge_profile(100, 4, 6, 185);
  // Indices 2 and 98 of the sorted noise are the ends: at least the three
  // samples at or below the low one and the two at or above the high one
  // fold to 0.
  std::size_t zeros = 0;
  float top = 0.0f;
  for (float v : r) {
    zeros += v == 0.0f;
    top = std::max(top, v);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_GE(zeros, 5u);
  // Without this check a profile squeezed near 0 would pass the range tests; the fold has to use
  // nearly the whole range.
  EXPECT_GT(top, 0.9f);
}

TEST(FillSilhouette, PaintsUnderTheProfileInTheCanvasGradient) {
  SceneCanvas c = filled(20, 100, {0.5f, 0.5f, 0.5f});
  const SceneCanvas before = c;
  // A profile of one sample has no span to interpolate over and must leave the canvas alone.
  const float one[] = {0.2f};
  fill_silhouette(c, one, "#000000", "#FFFFFF");
  EXPECT_TRUE(same_pixels(c, before));
  const std::vector<float> flat(20, 0.9f);
  fill_silhouette(c, flat, "#000000", "#FF0000");
  for (std::size_t r = 0; r < 100; ++r) {
    const ScenePixel p = c.pixels[r * 20 + 7];
    // The pixel centre decides: row 89 is centred on 0.895, above the profile at 0.9, and row 90
    // on 0.905, below it.
    if (r < 90) {
      EXPECT_EQ(p.r, 0.5f) << r;
    } else {
      // The gradient runs over the whole canvas height and does not start at the profile, so the
      // first painted row is already at 0.905 red.
      EXPECT_FLOAT_EQ(p.r, (static_cast<float>(r) + 0.5f) / 100.0f) << r;
      EXPECT_EQ(p.g, 0.0f);
    }
  }
}

// ---- bolts ----

TEST(BoltPath, PointsSeedsAndTheStraightLine) {
  const ScenePoint start{0.7f, -0.06f};
  const ScenePoint end{0.47f, 0.945f};
  // Nine steps give ten points. The first is exactly the start, but the last may stray from the
  // end, here by less than 0.1.
  const auto line = bolt_path(23, 9, start, end, 0.085f, 0.22f);
  ASSERT_EQ(line.size(), 10u);
  EXPECT_EQ(line[0], start);
  EXPECT_NE(line[9], end);
  EXPECT_LT(std::hypot(line[9].x - end.x, line[9].y - end.y), 0.1f);
  EXPECT_EQ(bolt_path(23, 9, start, end, 0.085f, 0.22f), line);
  EXPECT_NE(bolt_path(24, 9, start, end, 0.085f, 0.22f), line);
  // With the sway set to 0 the seed has no effect on the shape, and the points lie evenly spaced
  // on the line from start to end.
  const auto straight = bolt_path(23, 9, start, end, 0.0f, 0.22f);
  for (std::size_t i = 0; i < 10; ++i) {
    const float t = static_cast<float>(i) / 9.0f;
    EXPECT_NEAR(straight[i].x, start.x + t * (end.x - start.x), 1e-6f) << i;
    EXPECT_NEAR(straight[i].y, start.y + t * (end.y - start.y), 1e-6f) << i;
  }
}

TEST(BoltForks, StartAwayFromTheEnds) {
  EXPECT_EQ(fork_start_index(0, 5), 1u);  // floor(0.96) = 0, moved to 1
  EXPECT_EQ(fork_start_index(3, 5), 2u);  // floor(2.96) = 2
  EXPECT_EQ(fork_start_index(0, 10), 2u);
  EXPECT_EQ(fork_start_index(3, 3), 1u);  // never the last point
  // A two-point line gets no forks: asking for four paints the same bolt.
  const std::vector<ScenePoint> two = {{0.3f, 0.1f}, {0.5f, 0.8f}};
  SceneCanvas with(90, 70);
  SceneCanvas without(90, 70);
  paint_bolt(with, two, 7, 4, 0.004f, 0.3f, 1.0f);
  paint_bolt(without, two, 7, 0, 0.004f, 0.3f, 1.0f);
  EXPECT_TRUE(same_pixels(with, without));
  // The counterpart to the two-point line: with ten points the same four forks must change the
  // picture, which shows that the equality above comes from the line's length.
  const auto ten = bolt_path(7, 9, {0.3f, 0.1f}, {0.5f, 0.8f}, 0.05f, 0.3f);
  SceneCanvas forked(90, 70);
  SceneCanvas plain(90, 70);
  paint_bolt(forked, ten, 7, 4, 0.004f, 0.3f, 1.0f);
  paint_bolt(plain, ten, 7, 0, 0.004f, 0.3f, 1.0f);
  EXPECT_FALSE(same_pixels(forked, plain));
}

TEST(BoltStrokes, CoreAndHaloCapsules) {
  CoverageMask core(100, 100);
  CoverageMask halo(100, 100);
  // One point makes no segment, so the core has to stay blank; it is used again by the call below.
  const std::vector<ScenePoint> one = {{0.5f, 0.5f}};
  bolt_strokes(one, core, &halo, 0.05f, 0.0f);
  EXPECT_EQ(core.values(), CoverageMask(100, 100).values());
  const std::vector<ScenePoint> two = {{0.2f, 0.5f}, {0.8f, 0.5f}};
  bolt_strokes(two, core, &halo, 0.05f, 0.5f);
  // A two-point line is a single capsule, so it can be compared exactly with segment_mask. The
  // halo is the same capsule at 2.2 times the width with a softer edge.
  EXPECT_EQ(core.values(), segment_mask(100, 100, 0.2f, 0.5f, 0.8f, 0.5f, 0.05f, 0.72f).values());
  EXPECT_EQ(halo.values(), segment_mask(100, 100, 0.2f, 0.5f, 0.8f, 0.5f, 2.2f * 0.05f, 0.9f).values());
}

// The count does not follow the area alone: 1400 x 900 gets one streak for 3000 pixels, 200 x 130
// one for about 667, and 60 x 40 one for 120.
TEST(LightningScene, RainCountsAndTheHighCloudBand) {
  EXPECT_EQ(rain_streak_count(1400, 900), 420u);
  EXPECT_EQ(rain_streak_count(200, 130), 39u);
  EXPECT_EQ(rain_streak_count(60, 40), 20u);
  EXPECT_EQ(cloud_band(-0.3f, 0.22f, 0.0f), 1.0f);  // full from the top edge
  EXPECT_GT(cloud_band(-0.3f, 0.22f, 0.45f), 0.0f);
  // The band must reach exactly 0 at 0.46 and stay there, while at 0.45 a little is still left.
  EXPECT_EQ(cloud_band(-0.3f, 0.22f, 0.46f), 0.0f);
  EXPECT_EQ(cloud_band(-0.3f, 0.22f, 0.9f), 0.0f);
}

// ---- mountains ----

MountainRange flat_range(float at, std::size_t samples) {
  MountainRange r;
  r.ridge.assign(samples, at);
  r.rock_dark = "#131E28";
  r.rock_light = "#314656";
  r.seed = 161;
  r.rock_contrast = 0.72f;
  return r;
}

TEST(MountainRange, RidgeBelowThePictureOrAboveIt) {
  SceneCanvas c = filled(60, 40, {0.5f, 0.5f, 0.5f});
  const SceneCanvas before = c;
  // Y grows downwards, so a ridge at 1.2 lies below the bottom edge and leaves nothing to paint.
  paint_mountain_range(c, flat_range(1.2f, 60));
  EXPECT_TRUE(same_pixels(c, before));
  // A ridge above the top edge puts the whole picture inside the mountain, so no pixel may keep
  // the background value.
  MountainRange high = flat_range(-0.1f, 60);
  high.snow = 1;
  high.snow_line = 0.5f;
  high.snow_lit = "#FFFFFF";
  high.snow_shade = "#808080";
  high.snow_depth = 0.2f;
  paint_mountain_range(c, high);
  for (const ScenePixel& p : c.pixels) EXPECT_NE(p.r, 0.5f);
  // A one-sample ridge paints nothing.
  SceneCanvas d = before;
  paint_mountain_range(d, flat_range(-0.1f, 1));
  EXPECT_TRUE(same_pixels(d, before));
}

TEST(MountainRange, SnowColoursUnusedWithoutSnow) {
  MountainRange a = flat_range(0.3f, 60);
  MountainRange b = a;
  b.snow_lit = "#FF00FF";
  b.snow_shade = "#00FF00";
  // The snow line and depth stay at their defaults; with those, the mode and the colours alone
  // must not change a pixel.
  b.snow = 2;
  SceneCanvas ca(60, 40);
  SceneCanvas cb(60, 40);
  paint_mountain_range(ca, a);
  paint_mountain_range(cb, b);
  EXPECT_TRUE(same_pixels(ca, cb));
}

TEST(RidgeRimLight, FlatRidgeGetsNoneAndFallingSlopesDo) {
  SceneCanvas c = filled(50, 50, {0.2f, 0.2f, 0.2f});
  const SceneCanvas before = c;
  const std::vector<float> flat(50, 0.5f);
  ridge_rim_light(c, flat, "#E8A468", 0.5f, 0.02f, 0.004f, 0.1f);
  EXPECT_TRUE(same_pixels(c, before));
  std::vector<float> falling(50);
  // The values rise from 0.3 to 0.79, which on a Y axis pointing down is a slope falling to the
  // right.
  for (std::size_t i = 0; i < 50; ++i) falling[i] = 0.3f + 0.01f * static_cast<float>(i);
  ridge_rim_light(c, falling, "#E8A468", 0.5f, 0.02f, 0.004f, 0.1f);
  EXPECT_FALSE(same_pixels(c, before));
}

TEST(HazeBand, HalfTheOpacityAtItsTop) {
  SceneCanvas c(3, 100);
  haze_band(c, "#FFFFFF", 0.505f, 0.6f, 0.4f, 0.03f);  // row 50 is centred on 0.505
  // Half of the opacity 0.4 over black gives 0.2. Row 10, centred on 0.105, is far enough above
  // the band to stay exactly black.
  EXPECT_NEAR(c.pixels[50 * 3].r, 0.2f, 1e-6f);
  EXPECT_EQ(c.pixels[10 * 3].r, 0.0f);
}

// On the small canvas 26 and 14 trees both come down to 6, the lower bound; the large one keeps
// the number asked for. paint_conifers returns the number of trees, which must agree with
// conifer_count.
TEST(Conifers, CountFollowsAreaWithinItsBounds) {
  const std::vector<float> ridge(40, 0.8f);
  const struct {
    std::size_t w, h;
    std::uint32_t count, want;
  } cases[] = {{200, 130, 26, 6}, {1400, 900, 26, 26}, {200, 130, 14, 6}, {1400, 900, 14, 14}};
  for (const auto& k : cases) EXPECT_EQ(conifer_count(k.w, k.h, k.count), k.want) << k.w << " " << k.count;
  SceneCanvas c = filled(200, 130, {0.5f, 0.5f, 0.5f});
  EXPECT_EQ(paint_conifers(c, ridge, 26, 17, {0.0f, 0.0f, 0.0f}, 0.024f), 6u);
  EXPECT_EQ(paint_conifers(c, std::span(ridge).first(1), 26, 17, {0.0f, 0.0f, 0.0f}, 0.024f), 0u);
  std::size_t dark = 0;
  // Only fully covered pixels are exactly 0, so soft tree edges do not count.
  for (const ScenePixel& p : c.pixels) dark += p.r == 0.0f;
  EXPECT_GT(dark, 100u);  // the trees stand on the ridge at 0.8
}

// ---- moon ----

TEST(MoonScene, CratersStayOnTheDisc) {
  for (const Crater& crater : moon_craters()) {
    EXPECT_LE(std::fabs(crater.centre.x - 0.68f), 0.123f);
    EXPECT_LE(std::fabs(crater.centre.y - 0.27f), 0.117f);
    // The limit is 82 percent of the radius 0.15, that is 0.123, and the small addition allows for
    // rounding in the float sums.
    EXPECT_LE(std::hypot(crater.centre.x - 0.68f, crater.centre.y - 0.27f), 0.15f * 0.82f + 1e-6f);
    EXPECT_GT(crater.size, 0.0f);
  }
}

}  // namespace
}  // namespace quobra::scenes
