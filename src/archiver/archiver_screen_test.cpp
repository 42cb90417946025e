/*
 * Checks the archiver window's drawing by recording paint calls and comparing shapes, positions
 * and colours, so no pixels are rendered. The glyph, flag and menu-layout tests call their
 * functions directly. The MainScreen tests build a whole app and run frames through draw(),
 * changing app fields, environment variables or pointer input between frames. App state carries
 * over from one frame to the next within a test, so the order of draws matters there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "archiver/archiver_app.h"
#include "archiver/archiver_test_support.h"
#include "archiver/footer_links.h"
#include "archiver/language_menu.h"
#include "archiver/main_screen.h"
#include "i18n/translate.h"
#include "skin/skin_registry.h"
#include "window_kit/language_flags.h"
#include "window_kit/top_bar_glyphs.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::RecordingPainter;
using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;
using testing::wait_until;

constexpr Rgba8 kGlyph{200, 200, 200, 255};

TEST(TopBarGlyphs, MoonCrescentAndSpeaker) {
  RecordingPainter painter;
  paint_moon_glyph(painter, {100, 100}, kGlyph);
  ASSERT_EQ(painter.calls().size(), 2u);
  const PaintCall& fill = painter.calls()[0];
  EXPECT_EQ(fill.kind, PaintKind::Mesh);
  // The vertices come in pairs, outer edge at even indices and inner edge at odd ones: 34 vertices
  // make 17 pairs. The 16 gaps between pairs take two triangles each, hence 16 * 6 = 96 indices.
  ASSERT_EQ(fill.vertices.size(), 34u);
  EXPECT_EQ(fill.indices.size(), 96u);
  // Both edges start on one horn and end on the other.
  auto near = [](Vec2 a, Vec2 b) { return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f; };
  EXPECT_TRUE(near(fill.vertices[0].pos, {104.96f, 101.55f}));
  EXPECT_TRUE(near(fill.vertices[1].pos, {104.96f, 101.55f}));
  EXPECT_TRUE(near(fill.vertices[32].pos, {98.45f, 95.04f}));
  EXPECT_TRUE(near(fill.vertices[33].pos, {98.45f, 95.04f}));
  // The outer edge bulges to the upper right, the inner one less far.
  EXPECT_TRUE(near(fill.vertices[16].pos, {106.52f, 93.48f}));
  EXPECT_TRUE(near(fill.vertices[17].pos, {103.91f, 96.09f}));
  const PaintCall& outline = painter.calls()[1];
  EXPECT_EQ(outline.kind, PaintKind::ClosedPath);
  EXPECT_EQ(outline.points.size(), 34u);
  // The outline runs along the 17 outer points first, so point 17 is the first inner one and must
  // be the last inner vertex for the path to close without crossing itself.
  EXPECT_TRUE(near(outline.points[17], fill.vertices[33].pos)) << "the inner edge comes back in reverse";

  painter.clear();
  paint_sound_glyph(painter, {0, 0}, kGlyph, true);
  ASSERT_EQ(painter.calls().size(), 3u);
  EXPECT_EQ(painter.calls()[0].kind, PaintKind::FillPolygon);
  EXPECT_EQ(painter.calls()[0].points.size(), 6u);
  EXPECT_EQ(painter.calls()[1].points.size(), 53u);
  // The first point lies at angle -0.9 radians on a circle of radius 3.6 centred at x = -1, which
  // gives about 1.24.
  EXPECT_NEAR(painter.calls()[1].points[0].x, -1 + 3.6f * std::cos(-0.9f), 1e-4);
  painter.clear();
  paint_sound_glyph(painter, {0, 0}, kGlyph, false);
  EXPECT_EQ(painter.calls()[1].kind, PaintKind::Segment);
}

TEST(TopBarGlyphs, PaletteColoursShowUnderATransparentGlyph) {
  skin::Palette palette;
  palette.accent_soft = {10, 20, 30, 255};
  palette.icon_img = {40, 50, 60, 255};
  palette.icon_arc = {70, 80, 90, 255};
  palette.accent_fg = {1, 2, 3, 255};
  RecordingPainter painter;
  paint_palette_glyph(painter, {0, 0}, toolkit::kTransparent, palette);
  std::vector<Rgba8> dots;
  // Circles are collected in paint order, so the comparison checks their order and number as well
  // as their colours. Full alpha here shows that the transparent glyph colour does not fade them.
  for (const auto& call : painter.calls())
    if (call.kind == PaintKind::FillCircle) dots.push_back(call.colour);
  EXPECT_EQ(dots, (std::vector<Rgba8>{{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}}));
  EXPECT_EQ(painter.calls()[0].points.size(), 164u);

  painter.clear();
  paint_switch_glyph(painter, {0, 0}, toolkit::kTransparent, {9, 9, 9, 170}, palette);
  bool badge = false;
  // The badge is recognised by the exact colour passed in, alpha 170 included; a blended or opaque
  // one would not match.
  for (const auto& call : painter.calls()) badge |= call.kind == PaintKind::FillCircle && call.colour == Rgba8{9, 9, 9, 170};
  EXPECT_TRUE(badge);
}

TEST(LanguageFlags, BandsRingAndClip) {
  skin::ensure_skins_loaded();
  RecordingPainter painter;
  Rect flag{{10, 20}, {31, 34}};  // the language button's 21 × 14
  paint_language_flag(painter, flag, 2);
  const auto& calls = painter.calls();
  ASSERT_EQ(calls.size(), 5u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].kind, PaintKind::FillRoundedRect);
    // Each band starts a third of the height further down but is half a unit taller than a third,
    // so neighbours overlap: the first covers 20 to 25.17 and the second starts at 24.67. The last
    // would reach 34.5, and the clip to the flag cuts it at 34.
    EXPECT_NEAR(calls[i].rect.min.y, 20 + i * 14.0f / 3, 1e-4);
    EXPECT_NEAR(calls[i].rect.height(), 14.0f / 3 + 0.5f, 1e-4);
    EXPECT_EQ(calls[i].clip, flag);
  }
  EXPECT_EQ(calls[3].kind, PaintKind::StrokeCircle);
  EXPECT_NEAR(calls[3].circle_radius, 1.82f, 1e-4);
  EXPECT_EQ(calls[3].stroke.width, 0.9f);
  EXPECT_EQ(calls[4].kind, PaintKind::StrokeRoundedRect);
  EXPECT_EQ(calls[4].side, toolkit::StrokeSide::Outside);
  EXPECT_NE(calls[4].clip, flag) << "the border lies outside the flag";

  painter.clear();
  paint_language_flag(painter, flag, 10);  // taken modulo 10: English
  // Measured from the height the width is 4.76; measured from the 21 wide side it would be 7.14.
  // The index 6 depends on the order in which this flag's parts are painted.
  EXPECT_NEAR(painter.calls()[6].rect.width(), 0.34f * 14, 1e-4) << "the white cross is measured from the height";
}

TEST(LanguageMenu, PanelAndRowsFromTheWindowRectangle) {
  Rect w{{1, 1}, {499, 559}};
  Rect m = language_menu_panel(w);
  // The panel is 216 by 344, starting 16 in from the window's left edge and ending 55 above its
  // bottom edge.
  EXPECT_EQ(m, (Rect{{17, 160}, {233, 504}}));
  EXPECT_EQ(language_menu_row(m, 0).min.y, 194);
  // The ten rows share the 300 units from 194 to 494, leaving 34 above them and 10 below inside
  // the panel.
  EXPECT_EQ(language_menu_row(m, 9).max.y, 494);
  EXPECT_EQ(language_menu_row(m, 0).min.x, 23);
}

// The app is created in the constructor body, after the other members exist, and being declared
// last it is destroyed first. Keep that order so that the world, context and port outlive it.
class MainScreen : public ::testing::Test {
 protected:
  MainScreen() {
    app = new_archiver_app(ctx, {}, std::nullopt, {}, {});
  }
  // Texts painted at the footer's language name position.
  // The main painter's calls, followed by those of the language menu's layer.
  std::vector<PaintCall> draw(const toolkit::FrameInput& input = {}) {
    // A fresh painter for each call keeps the result to one frame; the calls are copied out
    // because the painter ends with this function.
    RecordingPainter painter;
    ctx.begin_frame(input);
    update_archiver_app(*app, ctx, painter, port);
    std::vector<PaintCall> calls = painter.calls();
    // The pointer is null when there is no such layer, and then only the main painter's calls are
    // returned.
    if (const RecordingPainter* menu = ctx.foreground_painter("language-menu"))
      calls.insert(calls.end(), menu->calls().begin(), menu->calls().end());
    return calls;
  }
  testing_support::ArchiverWorld world;
  toolkit::RecordingContext ctx;
  testing_support::RecordingWindowPort port;
  std::unique_ptr<ArchiverApp> app;
};

TEST_F(MainScreen, LanguageNameShrinksIntoItsButton) {
  world.env.set("QUOBRA_GUI_LANG", "id");
  // This is a global that outlives the fixture, so it is put back to 0 at the end. The checks in
  // between are EXPECT ones, which let the test run on to that reset even when they fail.
  CURRENT_LANGUAGE = 9;
  bool found = false;
  for (const auto& call : draw()) {
    if (call.kind != PaintKind::Text || call.text != "Bahasa Indonesia") continue;
    found = true;
    EXPECT_LE(call.rect.width(), 108.5f);
    EXPECT_GE(call.font.size, 8.0f);
    // The sum is 61. It begins with the window's left edge at 1 and includes the flag's width of
    // 21.
    EXPECT_EQ(call.rect.min.x, 1 + 20 + 11 + 21 + 8);
  }
  EXPECT_TRUE(found);
  CURRENT_LANGUAGE = 0;
}

// Pages handed in as a build with all three settings would carry them.
constexpr FooterLinks kAllLinks{{{"Telegram", "https://t.example/quobra"},
                                 {"X", "https://x.example/quobra"},
                                 {"Discord", "http://discord.example/invite/q"}}};

// The radius of the icon disc painted in this colour, 0 when none is.
float disc_radius(const std::vector<PaintCall>& calls, Rgba8 colour) {
  // The first match wins, and 0 stands for no match, so callers test for a radius above 0 to learn
  // whether an icon was drawn.
  for (const auto& call : calls)
    if (call.kind == PaintKind::FillCircle && call.colour == colour) return call.circle_radius;
  return 0.0f;
}
// The tests tell the icons apart by these exact disc colours; a colour changed in the drawing code
// alone would look like a missing icon.
constexpr Rgba8 kTelegramBlue{0x22, 0x9E, 0xD9, 255}, kXBlack{0x0F, 0x14, 0x19, 255}, kDiscordViolet{0x58, 0x65, 0xF2, 255};

TEST_F(MainScreen, IconHoverOnlyForTheExactLabel) {
  app->footer_links = kAllLinks;
  auto x_disc_radius = [&] { return disc_radius(draw(), kXBlack); };
  EXPECT_EQ(x_disc_radius(), 19);
  // The variable is changed while the app already exists, so this passes only if drawing a frame
  // looks it up again. The radius must go from 19 to 21 and back to 19.
  world.env.set("QUOBRA_GUI_ICON_HOVER", "X");
  EXPECT_EQ(x_disc_radius(), 21);
  world.env.set("QUOBRA_GUI_ICON_HOVER", "x");
  EXPECT_EQ(x_disc_radius(), 19);
}

TEST_F(MainScreen, AnIconOnlyForAPageTheBuildCarries) {
  struct Case {
    const char* what;
    FooterLinks links;
    bool telegram, x, discord;
  } cases[] = {
      {"a build without pages", {{{"Telegram", ""}, {"X", ""}, {"Discord", ""}}}, false, false, false},
      {"a build with the X page only", {{{"Telegram", ""}, {"X", "https://x.example/q"}, {"Discord", ""}}}, false, true,
       false},
      {"a build with all three", kAllLinks, true, true, true},
  };
  world.env.set("QUOBRA_GUI_ICON_HOVER", "X");  // a forced hover draws no icon that is not there
  // One app serves all the cases, so each frame must follow the links as they are now and keep no
  // icon from the case before. The labels stay the same throughout; only an empty target removes
  // an icon.
  for (const Case& c : cases) {
    app->footer_links = c.links;
    const std::vector<PaintCall> calls = draw();
    EXPECT_EQ(disc_radius(calls, kTelegramBlue) > 0, c.telegram) << c.what;
    EXPECT_EQ(disc_radius(calls, kXBlack) > 0, c.x) << c.what;
    EXPECT_EQ(disc_radius(calls, kDiscordViolet) > 0, c.discord) << c.what;
  }
  // This build's own pages are the settings it was configured with, each
  // empty or a web address.
  for (const FooterLink& link : built_footer_links())
    EXPECT_TRUE(link.target.empty() || link.target.starts_with("https://") || link.target.starts_with("http://"))
        << link.label << ": " << link.target;
}

TEST_F(MainScreen, AClickedIconOpensItsPageThroughTheOpener) {
  const auto log = world.folder.path() / "opened";
  const auto opener = world.folder.path() / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  // PATH is replaced, not extended, so a desktop's real xdg-open cannot be found through it and no
  // browser starts.
  world.env.set("PATH", world.folder.path().string());
  app->footer_links = kAllLinks;
  // The Discord icon: centre (W.max.x - 160 + 2 * 58, W.max.y - 32).
  const Vec2 discord{499 - 160 + 116, 559 - 32};
  // The click takes three frames: the pointer rests on the icon, the button goes down there, then
  // it is released with the click flag set. The same input object is reused, so position and press
  // origin carry over into the last frame.
  toolkit::FrameInput input;
  input.pointer.position = discord;
  draw(input);
  input.pointer.primary_down = input.pointer.primary_pressed = true;
  input.pointer.press_origin = discord;
  draw(input);
  input.pointer.primary_down = input.pointer.primary_pressed = false;
  input.pointer.primary_click = true;
  draw(input);
  std::string line;
  // The opener runs as a separate process, so the log may be absent or still empty at first; each
  // attempt opens it anew.
  EXPECT_TRUE(wait_until([&] {
    std::ifstream in(log);
    return std::getline(in, line) && !line.empty();
  })) << "the opener wrote no line";
  // The leading 1 shows that the address arrived as a single argument.
  EXPECT_EQ(line, "1|http://discord.example/invite/q");
}

TEST_F(MainScreen, ReportsItsWindowRectangleAndDrawsTheMenuOnlyWithoutADialog) {
  app->language_menu_open = true;
  auto count_flags_rows = [](const std::vector<PaintCall>& calls) {
    int names = 0;
    // One row's text stands for the whole menu, since French is not the current language here.
    for (const auto& call : calls)
      if (call.kind == PaintKind::Text && call.text == "Français") ++names;
    return names;
  };
  EXPECT_EQ(count_flags_rows(draw()), 1);
  // The app stores this rectangle while drawing, so it is read after a frame. The menu and click
  // tests use the same numbers.
  EXPECT_EQ(app->window_rect, (Rect{{1, 1}, {499, 559}}));
  app->dialog.kind = ArchiverDialogKind::About;
  EXPECT_EQ(count_flags_rows(draw()), 0);
  EXPECT_TRUE(app->language_menu_open) << "the flag stays as it was under a dialog";
}

}  // namespace
}  // namespace quobra
