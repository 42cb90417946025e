#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "settings/test_environment.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/progress_ring.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {
namespace {

using toolkit::PaintKind;
using toolkit::Rgba8;

TEST(GlowScaled, WeakensColouredGlowsButNeverBlack) {
  struct Case {
    Rgba8 in;
    float strength;
    Rgba8 out;
  } cases[] = {
      {{100, 50, 0, 200}, 1, {100, 50, 0, 200}},
      {{100, 50, 0, 200}, 0.5f, {50, 25, 0, 100}},
      {{100, 50, 0, 200}, 0, {0, 0, 0, 0}},   // no glow at all
      {{0, 0, 0, 120}, 0, {0, 0, 0, 120}},     // a shadow keeps its strength
      {{3, 3, 3, 3}, 0.5f, {2, 2, 2, 2}},       // a half rounds up
  };
  for (const Case& c : cases) EXPECT_EQ(glow_scaled(c.in, c.strength), c.out);
}

TEST(ProgressRing, ArcFromTheTopWithCapsUntilItCloses) {
  toolkit::RecordingPainter painter;
  paint_progress_ring(painter, {100, 100}, 56, 0, {255, 0, 0, 255});
  paint_progress_ring(painter, {100, 100}, 56, std::nanf(""), {255, 0, 0, 255});
  EXPECT_TRUE(painter.calls().empty());
  paint_progress_ring(painter, {100, 100}, 56, 0.5f, {255, 0, 0, 255});
  ASSERT_EQ(painter.calls().size(), 6u);  // three glows, the ring, two caps
  const auto& ring = painter.calls()[3];
  EXPECT_EQ(ring.stroke.width, 9);
  ASSERT_EQ(ring.points.size(), 91u);  // one step per 2 degrees over half a turn
  EXPECT_NEAR(ring.points.front().x, 100, 1e-3);
  EXPECT_NEAR(ring.points.front().y, 44, 1e-3);   // the top
  EXPECT_NEAR(ring.points.back().y, 156, 1e-3);   // clockwise to the bottom
  EXPECT_NEAR(ring.points[45].x, 156, 1e-3);      // through the right
  EXPECT_EQ(painter.calls()[4].circle_radius, 4.5f);
  painter.clear();
  paint_progress_ring(painter, {100, 100}, 56, 3, {255, 0, 0, 255});
  EXPECT_EQ(painter.calls().size(), 4u);  // closed: no caps
  EXPECT_EQ(arc_points({0, 0}, 1, 0, 0).size(), 3u);  // at least two steps
}

TEST(GlowLabel, WideTitlesShrinkWithTheirSpacingButNotBelowSeven) {
  testing_support::TempFolder folder;
  testing_support::ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string());
  toolkit::RecordingContext ctx;
  ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx.font_set()));
  const auto wide = fit_label_to_width(ctx, std::string(60, 'W'), {"display", 30}, {255, 255, 255, 255}, 4, 420);
  const auto& plain = std::get<PlainLabel>(wide);
  EXPECT_LT(plain.layout->font.size, 30);
  EXPECT_GE(plain.layout->font.size, 7);
  EXPECT_LE(label_size(wide).x, 420 * 1.1f);  // laid out once more, so close to the maximum
  const auto tiny = fit_label_to_width(ctx, std::string(400, 'W'), {"display", 30}, {255, 255, 255, 255}, 4, 420);
  EXPECT_EQ(std::get<PlainLabel>(tiny).layout->font.size, 7);

  // Centred on the point without the spacing after the last letter; halo of
  // 24 copies before the label itself.
  toolkit::RecordingPainter painter;
  const auto r = paint_glow_label(ctx, painter, "Oxtel", {"display", 30}, {255, 255, 255, 255}, 200, 100, 4,
                                  {0, 0, 255, 6});
  EXPECT_NEAR(r.centre().x, 200, 1e-3);
  EXPECT_NEAR(r.centre().y, 100, 1e-3);
  const bool halo = skin::current_palette().glow_strength > 0;
  EXPECT_EQ(painter.calls().size(), halo ? 25u : 1u);
  EXPECT_EQ(painter.calls().back().colour, (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(painter.calls().back().rect.min, r.min);
}

}  // namespace
}  // namespace quobra
