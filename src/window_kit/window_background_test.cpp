/*
 * Tests the cache key, the steps that render a scene, and the painting into a window with a
 * recording context and painter. The window tests use sources that paint in the calling frame, so
 * uploads, counts and meshes can be checked right after a call. They share the thread's texture
 * cache, which the fixture empties around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "toolkit/recording_toolkit.h"
#include "window_kit/scene_background.h"
#include "window_kit/window_background.h"

namespace quobra {
namespace {

using toolkit::Rect;

// The scene flag is set by hand after building, so a test can make the id and the flag disagree.
skin::Skin test_skin(std::string id, bool scene) {
  skin::Skin s = skin::build_skin(id, id, true, false, {{"bg", "#204060"}});
  s.has_scene = scene;
  return s;
}

// Scene painters that only count their calls and paint one flat colour.
struct CountingSources {
  // `scenes` counts painted pictures and not lookups, as it rises inside the returned painter.
  int scenes = 0, layers = 0;
  float r = 0, g = 0, b = 0;
  CanvasSize last_canvas;
  // The functions capture this, so the object must outlive them. off_thread keeps its default of
  // false, which is what makes the counts current when a paint returns.
  BackgroundSources sources() {
    return {[this](std::string_view) -> ScenePainter {
              return [this](std::vector<float>& rgb, std::uint32_t w, std::uint32_t h) {
                ++scenes;
                last_canvas = {w, h};
                for (std::size_t k = 0; k < rgb.size(); k += 3) rgb[k] = r, rgb[k + 1] = g, rgb[k + 2] = b;
              };
            },
            [this](const skin::Skin&, toolkit::Vec2, std::uint32_t w, std::uint32_t h, float) {
              ++layers;
              return toolkit::RgbaImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
            }};
  }
};

class WindowBackground : public ::testing::Test {
 protected:
  // The cache belongs to the thread and would otherwise carry entries from one test into the next.
  void SetUp() override { clear_scene_cache(); }
  void TearDown() override { clear_scene_cache(); }
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
  CountingSources counting;
};

TEST(SceneTextureKeyTest, RoundsHalvesAwayFromZeroAndSaturates) {
  auto a = scene_texture_key("moon", 499.6f, 560.2f, 1);
  auto b = scene_texture_key("moon", 500.4f, 559.8f, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.width, 500u);
  EXPECT_EQ(a.height, 560u);
  EXPECT_EQ(scene_texture_key("x", 0.5f, 2.5f, 1).width, 1u);  // not lrint's banker's rounding
  EXPECT_EQ(scene_texture_key("x", 0.5f, 2.5f, 1).height, 3u);
  EXPECT_EQ(scene_texture_key("x", 1, 1, 1.25f).scale, 125u);
  EXPECT_EQ(scene_texture_key("x", 1, 1, 1.999f).scale, 199u);  // truncated
  // A negative width gives 0, a height past the range gives the largest value, and NaN gives 0.
  auto wild = scene_texture_key("x", -4, 1e20f, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(wild.width, 0u);
  EXPECT_EQ(wild.height, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(wild.scale, 0u);
}

TEST(ScenePipeline, CanvasSizeBlurRadiusAndVeilWeights) {
  // The width is cut to 1400 and the height follows: 1000 × 1400 / 3000 = 466.7, rounded to 467.
  EXPECT_EQ(scene_canvas_size(3000, 1000), (CanvasSize{1400, 467}));
  EXPECT_EQ(scene_canvas_size(1000, 1120), (CanvasSize{1000, 1120}));
  EXPECT_EQ(scene_canvas_size(0, 0), (CanvasSize{1, 1}));
  EXPECT_EQ(soft_focus_radius(1, {10, 10}), 2);
  EXPECT_EQ(soft_focus_radius(1, {500, 560}), 16);
  EXPECT_EQ(soft_focus_radius(2, {1000, 1120}), 32);
  EXPECT_EQ(soft_focus_radius(2, {100, 1000}), 12);
  // Thickest halfway across and 42 % down, 0.58 in the bottom corners, about
  // 0.70 in the top ones.
  CanvasSize big{1000, 1000};
  EXPECT_NEAR(glass_veil_weight(499, 419, big), 0.88f, 0.005f);
  EXPECT_NEAR(glass_veil_weight(0, 999, big), 0.58f, 0.001f);
  EXPECT_NEAR(glass_veil_weight(999, 999, big), 0.58f, 0.001f);
  EXPECT_NEAR(glass_veil_weight(0, 0, big), 0.70f, 0.002f);
}

TEST(ScenePipeline, SoftenCrossAveragesFiveWithClampedEdges) {
  // 2 × 3 pixels, one channel used: each output the mean of itself and four neighbours.
  RgbFloats in(2 * 3 * 3, 0);
  in[(0 * 3 + 0) * 3] = 50;  // top-left
  auto out = soften_cross(2, 3, in);
  EXPECT_FLOAT_EQ(out[(0 * 3 + 0) * 3], 30);  // itself, itself above, itself left: 3 × 50 / 5
  // A direct neighbour takes in the bright pixel once, 50 / 5 = 10; the far corner does not reach
  // it.
  EXPECT_FLOAT_EQ(out[(0 * 3 + 1) * 3], 10);
  EXPECT_FLOAT_EQ(out[(1 * 3 + 0) * 3], 10);
  EXPECT_FLOAT_EQ(out[(1 * 3 + 2) * 3], 0);
  EXPECT_FLOAT_EQ(in[0], 50);  // input untouched
}

TEST(ScenePipeline, FlatScenesKeepTheirColourUnderTheBlurAndTakeTheVeil) {
  const toolkit::Rgba8 bg{32, 64, 96, 255};
  auto paint_flat = [](float r, float g, float b) {
    return [=](std::vector<float>& rgb, std::uint32_t, std::uint32_t) {
      for (std::size_t k = 0; k < rgb.size(); k += 3) rgb[k] = r, rgb[k + 1] = g, rgb[k + 2] = b;
    };
  };
  // Painted entirely in the veil colour: unchanged.
  auto same = render_scene_background(paint_flat(32 / 255.0f, 64 / 255.0f, 96 / 255.0f), 40, 30, 1, bg);
  for (std::size_t p = 0; p < same.pixels.size(); p += 4) {
    ASSERT_EQ(same.pixels[p], 32);
    ASSERT_EQ(same.pixels[p + 1], 64);
    ASSERT_EQ(same.pixels[p + 2], 96);
    ASSERT_EQ(same.pixels[p + 3], 255);
  }
  // Black: the veil alone, 88 % of bg in the middle, 58 % in a bottom corner.
  const toolkit::Rgba8 white{255, 255, 255, 255};
  auto black = render_scene_background(paint_flat(0, 0, 0), 1000, 1000, 1, white);
  // With black under a white veil a channel is the veil's weight × 255: about 224 in the middle
  // and 148 in the corner. The index is (row × 1000 + column) × 4.
  EXPECT_NEAR(black.pixels[(419 * 1000 + 499) * 4], 0.88 * 255, 1.5);
  EXPECT_NEAR(black.pixels[(999 * 1000 + 0) * 4], 0.58 * 255, 1.0);
  // A painter that leaves NaN behind gives black, not undefined bytes.
  auto nan = render_scene_background(paint_flat(NAN, NAN, NAN), 8, 8, 1, {0, 0, 0, 255});
  for (std::size_t p = 0; p < nan.pixels.size(); p += 4) ASSERT_EQ(nan.pixels[p], 0);
}

TEST_F(WindowBackground, SameRoundedSizeSharesOneTextureAndScaleMakesAnother) {
  auto sources = counting.sources();
  auto moon = test_skin("moon", true);
  paint_window_background(ctx, painter, moon, {{0, 0}, {499.6f, 560.2f}}, 14, sources);
  paint_window_background(ctx, painter, moon, {{0, 0}, {500.4f, 559.8f}}, 14, sources);
  // Both sizes round to 500 × 560, so the second call is a hit and uploads nothing.
  ASSERT_EQ(ctx.uploads().size(), 1u);
  EXPECT_EQ(ctx.uploads()[0].name, "skin-moon-500x560");
  EXPECT_EQ(counting.scenes, 1);
  ctx.set_pixels_per_point(1.25f);
  paint_window_background(ctx, painter, moon, {{0, 0}, {500, 560}}, 14, sources);
  EXPECT_EQ(ctx.uploads().size(), 2u);
  // Pixels are points × scale: 500 × 1.25 = 625 and 560 × 1.25 = 700.
  EXPECT_EQ(counting.last_canvas, (CanvasSize{625, 700}));
  // Every call drew one fan over the outline: centre + 44 points, 44 triangles.
  ASSERT_EQ(painter.calls().size(), 3u);
  const auto& mesh = painter.calls()[0];
  EXPECT_EQ(mesh.vertices.size(), 45u);
  EXPECT_EQ(mesh.indices.size(), 44u * 3);
  EXPECT_EQ(mesh.vertices[0].uv, (toolkit::Vec2{0.5f, 0.5f}));
  for (const auto& v : mesh.vertices) {
    EXPECT_GE(v.uv.x, 0);
    EXPECT_LE(v.uv.x, 1);
    EXPECT_EQ(v.colour, toolkit::kOpaqueWhite);
  }
}

TEST_F(WindowBackground, SceneFlagWithoutAPainterIdAndPlainSkinsUseTheLayers) {
  auto sources = counting.sources();
  // Two ways to end up with the layers: no scene flag, or a flag with an id that is no scene's.
  // The ids differ, so the second paint cannot be a cache hit.
  paint_window_background(ctx, painter, test_skin("felmora", false), {{0, 0}, {50, 50}}, 4, sources);
  paint_window_background(ctx, painter, test_skin("not-a-scene", true), {{0, 0}, {50, 50}}, 4, sources);
  EXPECT_EQ(counting.layers, 2);
  EXPECT_EQ(counting.scenes, 0);
  EXPECT_EQ(ctx.uploads()[0].width, 50u);
}

TEST_F(WindowBackground, EmptiesAfterEightyOneEntriesOrPastTheByteBudget) {
  auto sources = counting.sources();
  auto skin = test_skin("felmora", false);
  // Each width makes a new key. The count is compared before adding, so the 81st miss sees 80
  // entries, which is not more than 80.
  for (int k = 1; k <= 81; ++k) paint_window_background(ctx, painter, skin, {{0, 0}, {float(k), 10}}, 0, sources);
  EXPECT_EQ(scene_cache_entries(), 81u);  // the 81st is added without clearing
  paint_window_background(ctx, painter, skin, {{0, 0}, {1, 10}}, 0, sources);
  EXPECT_EQ(scene_cache_entries(), 81u);  // a hit changes nothing
  paint_window_background(ctx, painter, skin, {{0, 0}, {200, 10}}, 0, sources);
  EXPECT_EQ(scene_cache_entries(), 1u);   // the next miss empties first
  painter.clear();                        // the recorded meshes hold their textures too
  EXPECT_EQ(ctx.live_textures(), 1u);     // and the textures went with the entries

  // A resize sweep at 2 pixels per point stays under the budget.
  clear_scene_cache();
  ctx.set_pixels_per_point(2);
  ctx.set_keep_upload_pixels(false);
  std::uint64_t most = 0;
  // These 47 sizes stay below the entry limit, which leaves the byte budget to act. At 4 bytes a
  // pixel they add up to about 350 million bytes against a budget of about 201 million, so the
  // cache has to empty on the way.
  for (int width = 1060; width >= 600; width -= 10) {
    paint_window_background(ctx, painter, skin, {{0, 0}, {float(width), 560}}, 14, sources);
    // Without this, textures the cache has dropped would still count as live.
    painter.clear();
    most = std::max(most, ctx.live_texture_bytes());
  }
  EXPECT_LE(most, kSceneCacheByteBudget);
  EXPECT_LE(scene_cache_bytes(), kSceneCacheByteBudget);
}

TEST_F(WindowBackground, ZeroSizeMakesAOnePixelPictureAndDrawsNothing) {
  auto sources = counting.sources();
  // The key is 0 × 0 but the picture 1 × 1: it is made, uploaded and cached, and the missing area
  // stops the drawing afterwards.
  paint_window_background(ctx, painter, test_skin("moon", true), {{10, 10}, {10, 10}}, 14, sources);
  ASSERT_EQ(ctx.uploads().size(), 1u);
  EXPECT_EQ(ctx.uploads()[0].width, 1u);
  EXPECT_EQ(ctx.uploads()[0].height, 1u);
  EXPECT_TRUE(painter.calls().empty());
  // A failed upload leaves nothing cached and nothing drawn.
  ctx.set_upload_fails(true);
  // The size differs from the one above, so this paint misses and reaches the upload.
  paint_window_background(ctx, painter, test_skin("moon", true), {{0, 0}, {30, 30}}, 4, sources);
  EXPECT_TRUE(painter.calls().empty());
}

TEST_F(WindowBackground, ClosingTheWindowEmptiesTheCache) {
  auto sources = counting.sources();
  {
    // A context of its own, closed while the fixture's stays open. The first paint with it
    // registers the emptying of the cache on its close.
    toolkit::RecordingContext window;
    paint_window_background(window, painter, test_skin("felmora", false), {{0, 0}, {40, 40}}, 4, sources);
    EXPECT_EQ(scene_cache_entries(), 1u);
    // The recorded mesh would keep its texture alive past the close and upset the last check.
    painter.clear();
    window.close();
    EXPECT_EQ(scene_cache_entries(), 0u);
    EXPECT_EQ(window.live_textures(), 0u);
  }
}

}  // namespace
}  // namespace quobra
