/*
 * Drives the window's chrome (theme, sounds, skins and archiver buttons, screen background, title
 * bar) against a recording painter, then reads back the recorded calls, cursor, tooltips, window
 * commands and settings. Skins, sounds and settings are process-wide, so a test sets the state it
 * depends on before drawing. Widgets are immediate mode: a test begins a frame with a pointer,
 * calls the widget, and only then looks at the result. The last test needs no context, because it
 * checks plain functions.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "oxtel/kit/kit_fixture_for_tests.h"
#include "oxtel/kit/kit_sounds_for_tests.h"
#include "oxtel/kit/screen_chrome.h"
#include "settings/settings_file.h"
#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_background.h"

namespace quobra {
namespace {

using toolkit::PaintKind;
using toolkit::Rect;

// Loads the skins and drops any preview before a test, and puts "felmora" back after it. Tests
// apply other skins, and without the reset the next one would start in whichever came last.
class Chrome : public testing_support::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    skin::ensure_skins_loaded();
    skin::preview_skin(std::nullopt);
  }
  void TearDown() override {
    skin::preview_skin(std::nullopt);
    skin::apply_skin("felmora");
    KitTest::TearDown();
  }
  // A 26-point square centred on (313, 23), the very point on_button() uses. Move one and the
  // other must follow.
  const Rect button_{{300, 10}, {326, 36}};
  toolkit::PointerInput on_button(bool click = false) { return at(313, 23, click); }
  // Looks through everything recorded since the painter was last cleared, not just the latest
  // widget.
  bool drew(PaintKind kind) const {
    return std::any_of(painter.calls().begin(), painter.calls().end(), [&](const auto& c) { return c.kind == kind; });
  }
};

TEST_F(Chrome, ThemeButtonSwapsBetweenTheDefaultSkinAndItsBrightVariant) {
  struct Case {
    const char* current;
    bool sun;
    const char* next;
  } cases[] = {
      {"felmora", true, "felmora-light"},
      {"felmora-light", false, "felmora"},
      {"daylight", false, "felmora"},  // any bright skin goes back to the dark default
  };
  for (const Case& c : cases) {
    // Each row applies its own starting skin, so the rows do not depend on the click of the row
    // before.
    skin::apply_skin(c.current);
    ASSERT_EQ(skin::current_skin()->id, c.current);
    hover_then(away(), [&] { theme_toggle_button(ctx(), painter, button_); });
    // The sun is a disc with rays; the moon a filled crescent mesh.
    EXPECT_EQ(drew(PaintKind::FillCircle), c.sun) << c.current;
    EXPECT_EQ(drew(PaintKind::Mesh), !c.sun) << c.current;
    hover_then(on_button(true), [&] { theme_toggle_button(ctx(), painter, button_); });
    EXPECT_EQ(skin::current_skin()->id, c.next) << c.current;
    // The click must store the choice as well as apply it.
    EXPECT_EQ(settings_get("skin"), c.next);
  }
}

TEST_F(Chrome, SoundsButtonStillPlaysOffAndWritesTheSetting) {
  auto& sounds = testing_support::SoundLog::instance();
  // Sounds logged before this mark are left out of the comparison at the end.
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  ctx().begin_frame(on_button());
  sounds_toggle_button(ctx(), painter, button_);
  ctx().begin_frame(on_button(true));
  sounds_toggle_button(ctx(), painter, button_);
  EXPECT_EQ(SOUNDS_ENABLED.load(), 0);
  EXPECT_EQ(settings_get("sounds"), "off");
  // Drops what the click frames painted, so that the next drew() checks see the off state alone.
  painter.clear();
  ctx().begin_frame(on_button());
  sounds_toggle_button(ctx(), painter, button_);
  // Off: the speaker and a cross of two strokes, no waves.
  EXPECT_FALSE(drew(PaintKind::Polyline));
  EXPECT_TRUE(drew(PaintKind::Segment));
  ctx().begin_frame(on_button(true));
  sounds_toggle_button(ctx(), painter, button_);
  EXPECT_EQ(SOUNDS_ENABLED.load(), 1);
  EXPECT_EQ(settings_get("sounds"), "on");
  // The flag is global, so it goes back to silent for the tests that follow.
  SOUNDS_ENABLED = 0;
  // The button's own click and "off" before the silence; turning on plays
  // only "on", the click having come while sounds were off.
  EXPECT_EQ(sounds.since(mark, 3), (std::vector<std::string>{"click", "off", "on"}));
}

// Both halves click the same spot, so the differences between them come from the `enabled`
// argument alone.
TEST_F(Chrome, DisabledSwitchButtonIsDimmedNotAllowedAndInert) {
  const auto p = skin::current_palette();
  toolkit::Response r;
  hover_then(on_button(true), [&] { r = switch_to_archiver_button(ctx(), painter, button_, false); });
  EXPECT_TRUE(r.hovered);
  EXPECT_FALSE(r.clicked);
  EXPECT_EQ(ctx().cursor(), toolkit::CursorShape::NotAllowed);
  // Guards the loop: if no circle were stroked, the colour check inside would not run and the test
  // would pass without having looked at anything.
  bool ring = false;
  for (const auto& c : painter.calls())
    if (c.kind == PaintKind::StrokeCircle) {
      ring = true;
      EXPECT_EQ(c.stroke.colour, with_alpha(p.fg_dim, 90));
    }
  EXPECT_TRUE(ring);
  hover_then(on_button(true), [&] { r = switch_to_archiver_button(ctx(), painter, button_, true); });
  EXPECT_TRUE(r.clicked);
  EXPECT_EQ(ctx().cursor(), toolkit::CursorShape::PointingHand);
  // Hovered and enabled: the badge at full accent.
  bool badge = false;
  // The badge is recognised by its exact radius, so changing that radius in the widget makes
  // `badge` stay false here.
  for (const auto& c : painter.calls())
    if (c.kind == PaintKind::FillCircle && c.circle_radius == 3.6f) {
      badge = true;
      EXPECT_EQ(c.colour, toolkit_colour(p.accent));
    }
  EXPECT_TRUE(badge);
}

// The pressed state is an argument, so the caller owns it and the button merely reports the click.
// The ink is read from the first recorded call, which must therefore be a stroke.
TEST_F(Chrome, SkinsButtonIsInkedByItsPressedState) {
  const auto p = skin::current_palette();
  hover_then(away(), [&] { skins_menu_button(ctx(), painter, button_, true); });
  EXPECT_EQ(painter.calls()[0].stroke.colour, toolkit_colour(p.fg));
  hover_then(away(), [&] { skins_menu_button(ctx(), painter, button_, false); });
  EXPECT_EQ(painter.calls()[0].stroke.colour, toolkit_colour(p.fg_dim));
  bool clicked = false;
  hover_then(on_button(true), [&] { clicked = skins_menu_button(ctx(), painter, button_, false); });
  EXPECT_TRUE(clicked);
}

TEST_F(Chrome, BackgroundShowsThePreviewAndInsetsPanelFrameSkins) {
  const Rect screen{{0, 0}, {400, 300}};
  // Gives an empty name when nothing was uploaded, so the starts_with checks then fail instead of
  // reading back() of an empty list.
  auto uploaded_last = [&] { return ctx().uploads().empty() ? std::string() : ctx().uploads().back().name; };
  // The picture itself is looked at, so it is painted in the frame.
  paint_backgrounds_in_frame();
  skin::apply_skin("felmora");
  skin::preview_skin("daylight");
  // "felmora" is applied while "daylight" is previewed, and the upload must be the previewed one.
  paint_screen_background(ctx(), painter, screen, 22);
  EXPECT_TRUE(uploaded_last().starts_with("skin-daylight-")) << uploaded_last();
  skin::preview_skin(std::nullopt);

  // The pepperoni skin's opaque sized dots ask for a calmer panel over them.
  skin::apply_skin("pizza");
  ASSERT_TRUE(skin::current_skin()->busy_background);
  painter.clear();
  paint_screen_background(ctx(), painter, screen, 22);
  EXPECT_TRUE(uploaded_last().starts_with("skin-pizza-")) << uploaded_last();
  // At least the background and the panel. The panel is taken from the end of the list, as it has
  // to lie over the picture.
  ASSERT_GE(painter.calls().size(), 2u);
  const auto& panel = painter.calls().back();
  EXPECT_EQ(panel.kind, PaintKind::Mesh);
  // The starting values lie outside the screen or on its edge, so the panel's vertices replace
  // them.
  float min_x = 1e9f, max_y = 0;
  for (const auto& v : panel.vertices) {
    min_x = std::min(min_x, v.pos.x);
    max_y = std::max(max_y, v.pos.y);
  }
  // The panel stands 9 points inside the 400 × 300 screen: its left edge is at 9 and its bottom at
  // 300 − 9 = 291.
  EXPECT_NEAR(min_x, 9, 1e-3);
  EXPECT_NEAR(max_y, 291, 1e-3);

  skin::apply_skin("felmora");
  painter.clear();
  paint_screen_background(ctx(), painter, screen, 22);
  EXPECT_EQ(painter.calls().size(), 1u);  // the background alone
}

TEST_F(Chrome, TitleBarClosesMinimisesAndReportsAbout) {
  // Centred on (483, 21). The rows step left from there by 32 points: 483 closes, 451 minimises,
  // 419 is About, and 387 must hit nothing.
  const Rect close{{470, 8}, {496, 34}};
  struct Case {
    float x;
    std::optional<toolkit::WindowCommandKind> command;
    bool about;
  } cases[] = {
      {483, toolkit::WindowCommandKind::Close, false},
      {451, toolkit::WindowCommandKind::Minimise, false},
      {419, std::nullopt, true},
      {387, std::nullopt, false},  // no maximise button left of About
  };
  for (const Case& c : cases) {
    // Commands pile up in the context, so they are emptied for each row and the count of one
    // belongs to this click.
    ctx().clear_window_commands();
    bool about = false;
    hover_then(at(c.x, 21, true), [&] { about = paint_title_bar(ctx(), painter, close); });
    EXPECT_EQ(about, c.about) << c.x;
    if (c.command) {
      ASSERT_EQ(ctx().window_commands().size(), 1u) << c.x;
      EXPECT_EQ(ctx().window_commands()[0].kind, *c.command);
    } else {
      EXPECT_TRUE(ctx().window_commands().empty()) << c.x;
    }
  }
}

TEST_F(Chrome, DisabledSwitchKeepsItsTooltip) {
  // The toolkit's clock moves on by 10 between two frames with the pointer at rest, which gives
  // the tooltip time to appear although the button is disabled.
  ctx().set_input_time(500);
  hover_then(on_button(), [&] { switch_to_archiver_button(ctx(), painter, button_, false); });
  ctx().set_input_time(510);
  ctx().begin_frame(on_button());
  switch_to_archiver_button(ctx(), painter, button_, false);
  ASSERT_EQ(ctx().tooltips().size(), 1u);
  EXPECT_EQ(ctx().tooltips()[0].second, "Switch to Quobra (create archives)");
}

// The expected values fit peak × (1 − |segment + 0.5 − 20| ÷ 20) over 40 segments. Segment 0 at
// peak 200 gives 200 × 0.025 = 5 and segment 19 gives 200 × 0.975 = 195. Segment 10 at peak 1000
// would be 525 and is held at 255. The tolerance of 1 leaves the rounding open.
TEST(ScreenTitle, UnderlineFadesFromTheMiddle) {
  struct Case {
    int segment;
    float peak;
    int alpha;
  } cases[] = {{0, 200, 5}, {19, 200, 195}, {20, 200, 195}, {39, 200, 5}, {19, 30, 29}, {10, 1000, 255}};
  for (const Case& c : cases) EXPECT_NEAR(title_underline_alpha(c.segment, c.peak), c.alpha, 1) << c.segment;
  EXPECT_EQ(theme_toggle_target(true), "felmora-light");
  EXPECT_EQ(theme_toggle_target(false), "felmora");
}

}  // namespace
}  // namespace quobra
