/*
 * Drives the two skinned buttons through a recording context and compares the painter's recorded
 * calls with colours taken from the live palette, so the checks hold for whichever skin is
 * current. The calls are read by position, which ties the tests to the painting order: body,
 * border, label. Hover needs a button to have been registered in an earlier frame, so the pill
 * test draws once before the frame it inspects.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::PaintKind;

class SkinButtons : public ::testing::Test {
 protected:
  // Points the settings at a temporary folder and clears the skin override, so the user's own
  // choice cannot decide the palette; fonts are needed before a label can be measured.
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    SOUNDS_ENABLED = 0;
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx.font_set()));
  }
  toolkit::PointerInput at(float x, float y, bool click = false) {
    toolkit::PointerInput p;
    p.position = toolkit::Vec2{x, y};
    p.primary_click = click;
    return p;
  }
  testing_support::TempFolder folder_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
};

TEST_F(SkinButtons, PillsAreKeyedByIdAndColouredByState) {
  const toolkit::Rect a{{0, 0}, {100, 30}}, b{{0, 40}, {100, 70}};
  const auto p = skin::current_palette();
  ctx.begin_frame(at(50, 15));
  // Lays down both rectangles for the next frame's hit test; the labels are equal on purpose, so
  // the ids alone tell the pills apart.
  skin_pill_button(ctx, painter, a, "Fast", false, "level-fast");
  skin_pill_button(ctx, painter, b, "Fast", false, "level-fast-2");
  ctx.begin_frame(at(50, 15, true));
  // Drops the first frame's calls, so index 0 below is the hovered pill's body and index 3 the
  // resting pill's.
  painter.clear();
  EXPECT_TRUE(skin_pill_button(ctx, painter, a, "Fast", false, "level-fast"));
  EXPECT_EQ(ctx.cursor(), toolkit::CursorShape::PointingHand);
  EXPECT_FALSE(skin_pill_button(ctx, painter, b, "Fast", false, "level-fast-2"));
  // Hovered unselected: fill at 50, border at 200; the other at rest: 18 and 110.
  ASSERT_GE(painter.calls().size(), 6u);
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.accent, 50));
  EXPECT_EQ(painter.calls()[1].stroke.colour, with_alpha(p.accent, 200));
  EXPECT_EQ(painter.calls()[1].side, toolkit::StrokeSide::Inside);
  EXPECT_EQ(painter.calls()[2].colour, toolkit_colour(p.fg));
  EXPECT_EQ(painter.calls()[3].colour, with_alpha(p.accent, 18));
  EXPECT_EQ(painter.calls()[4].stroke.colour, with_alpha(p.accent, 110));
  EXPECT_EQ(painter.calls()[5].colour, with_alpha(p.fg, 220));

  // Selected and hovered: the glow, then the darkened accent, label in accent_fg.
  painter.clear();
  // Still within the click frame, so the same id is hovered without another begin_frame.
  skin_pill_button(ctx, painter, a, "Fast", true, "level-fast");
  ASSERT_GE(painter.calls().size(), 2u);
  // A skin with no glow strength records no mesh, which moves the body from index 1 to index 0.
  EXPECT_EQ(painter.calls()[0].kind, p.glow_strength > 0 ? PaintKind::Mesh : PaintKind::FillRoundedRect);
  const auto& fill = painter.calls()[p.glow_strength > 0 ? 1 : 0];
  EXPECT_EQ(fill.colour.a, 255);
  EXPECT_EQ(fill.colour.r, static_cast<int>(std::lround(p.accent.r * 0.72f)));
  EXPECT_EQ(painter.calls().back().colour, toolkit_colour(p.accent_fg));
}

TEST_F(SkinButtons, IconButtonHoverAndCornerBytes) {
  const toolkit::Rect r{{10, 10}, {34, 34}};
  const auto p = skin::current_palette();
  ctx.begin_frame(at(0, 0));
  auto [rest, rest_colour] = skin_icon_button(ctx, painter, r, "Skins");
  EXPECT_FALSE(rest.hovered);
  EXPECT_EQ(rest_colour, toolkit_colour(p.fg_dim));
  EXPECT_TRUE(painter.calls().empty());
  ctx.begin_frame(at(20, 20));
  auto [hover, hover_colour] = skin_icon_button(ctx, painter, r, "Skins");
  EXPECT_TRUE(hover.hovered);
  EXPECT_EQ(hover_colour, toolkit_colour(p.fg));
  ASSERT_EQ(painter.calls().size(), 1u);
  EXPECT_EQ(painter.calls()[0].kind, PaintKind::FillCircle);
  // The rectangle is 24 points wide, and the disc's radius is half of that.
  EXPECT_FLOAT_EQ(painter.calls()[0].circle_radius, 12);
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.accent, 40));

  // Scales for a 12-point corner: 10/14 gives 8.57 and rounds to 9, 1000 stops at 255, and both -3
  // and NaN end at 0.
  struct Case {
    float scale;
    int byte;
  } cases[] = {{0, 0}, {1, 12}, {10.0f / 14, 9}, {1000, 255}, {-3, 0}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(pill_radius_byte(c.scale), c.byte) << c.scale;
}

}  // namespace
}  // namespace quobra
