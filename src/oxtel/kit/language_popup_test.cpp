#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "oxtel/kit/kit_fixture_for_tests.h"
#include "oxtel/kit/kit_sounds_for_tests.h"
#include "oxtel/kit/language_popup.h"
#include "settings/settings_file.h"
#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Vec2;
using testing::wait_until;

// The corner is at (1, 1) and not at the origin, so a panel placed without adding the screen's own
// offset would miss the expected rectangles.
const Rect kScreen{{1, 1}, {1023, 767}};

class LanguageButton : public testing_support::KitTest {
 protected:
  const Rect button_{{20, 700}, {174, 730}};  // the browser's 154 × 30
  bool draw(bool open, bool inactive) { return paint_language_button(ctx(), painter, button_, open, inactive); }
  // The point lies 70 points into the button and at its middle height, 715.
  toolkit::PointerInput on(bool click = false) { return at(90, 715, click); }
  // Finds the first text or image call, which is the name as long as flags are painted with
  // neither kind. The pointer goes into the painter's recording, so use it before the next
  // hover_then() clears that.
  const PaintCall* name() const {
    for (const auto& c : painter.calls())
      if (c.kind == PaintKind::Text || c.kind == PaintKind::Image) return &c;
    return nullptr;
  }
};

TEST_F(LanguageButton, InactiveWhileAJobRunsDimmedAndSilent) {
  auto& sounds = testing_support::SoundLog::instance();
  // Taken before any drawing, so a sound from the inactive click would show up in the final
  // comparison as well.
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  const auto p = skin::current_palette();
  // Starts as true so that the check below proves the button returned false.
  bool clicked = true;
  hover_then(on(true), [&] { clicked = draw(false, true); });
  EXPECT_FALSE(clicked);
  // The button's fill is the first call, its outline the second and the triangle the last; the
  // indexes here rely on that order.
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.accent, 16));  // not lit, even hovered
  EXPECT_EQ(name()->colour, toolkit_colour(p.fg_dim));
  EXPECT_EQ(painter.calls().back().colour, toolkit_colour(p.fg_dim));  // the triangle

  // Active: pops when opening, clicks when closing.
  hover_then(on(true), [&] { clicked = draw(false, false); });
  EXPECT_TRUE(clicked);
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.accent, 46));
  EXPECT_EQ(painter.calls()[1].stroke.colour, with_alpha(p.accent_soft, 150));
  EXPECT_EQ(name()->colour, toolkit_colour(p.fg));
  hover_then(on(true), [&] { clicked = draw(true, false); });
  EXPECT_TRUE(clicked);
  SOUNDS_ENABLED = 0;
  // Two names are expected, one from opening and one from closing. They come back sorted, so
  // "click" stands before "pop" although it was played later.
  EXPECT_EQ(sounds.since(mark, 2), (std::vector<std::string>{"click", "pop"}));

  // The open menu keeps it lit without the pointer.
  hover_then(away(), [&] { draw(true, false); });
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.accent, 46));
}

TEST_F(LanguageButton, OwnNamesShapedOrShrunkNeverCut) {
  // Index 4 is the Arabic name and index 9, further down, is "Bahasa Indonesia", the longest in
  // Latin letters.
  CURRENT_LANGUAGE = 4;
  hover_then(away(), [&] { draw(false, false); });
  ASSERT_NE(name(), nullptr);
  EXPECT_EQ(name()->kind, PaintKind::Image);  // "العربية" goes through the shaper
  // The button's left edge at 20 plus the 40 points kept for the flag.
  EXPECT_FLOAT_EQ(name()->rect.min.x, 60);

  CURRENT_LANGUAGE = 9;
  hover_then(away(), [&] { draw(false, false); });
  ASSERT_EQ(name()->kind, PaintKind::Text);
  EXPECT_EQ(name()->text, "Bahasa Indonesia");
  // Below the nominal 12.5 the name has been shrunk to fit; its full text above shows that it was
  // not cut.
  EXPECT_LT(name()->font.size, 12.5f);
  EXPECT_GE(name()->font.size, 8);
  // The room is 154 − 62 = 92 points, with one point of tolerance.
  EXPECT_LE(name()->rect.width(), button_.width() - 62 + 1);
  // The flag: 11 to 32 points in, 7 above and below the middle.
  bool flag = false;
  for (const auto& c : painter.calls()) flag |= c.rect == Rect{{31, 708}, {52, 722}};
  EXPECT_TRUE(flag);
}

class LanguagePopup : public testing_support::KitTest {
 protected:
  LanguagePopupFrame frame(toolkit::FrameInput input, bool start_screen = false) {
    ctx().begin_frame(input);
    return show_language_popup(ctx(), kScreen, start_screen);
  }
  // Clicks in two frames: the first shows the context where the widgets are, with the pointer
  // already in place, and the second delivers the click. The result is that of the second frame.
  LanguagePopupFrame click_at(Vec2 point, bool start_screen = false) {
    toolkit::FrameInput input;
    input.pointer.position = point;
    frame(input, start_screen);
    input.pointer.primary_click = true;
    return frame(input, start_screen);
  }
};

TEST_F(LanguagePopup, PanelSitsAboveItsButton) {
  // Left is 1 + 12 = 13 and bottom 767 − 55 = 712; the top follows as 712 − 344 = 368.
  EXPECT_EQ(language_popup_panel(kScreen, false), (Rect{{13, 368}, {229, 712}}));  // 12 and 55 in
  EXPECT_EQ(language_popup_panel(kScreen, true), (Rect{{17, 375}, {233, 719}}));   // 16 and 48 in
  const Rect panel = language_popup_panel(kScreen, false);
  // The last row ends at 368 + 38 + 300 = 706, six points above the panel's bottom.
  EXPECT_LE(language_popup_row(panel, 9).max.y, panel.max.y);
  EXPECT_FLOAT_EQ(language_popup_row(panel, 3).height(), 30);
}

TEST_F(LanguagePopup, RowsCloseAndOnlyAnotherLanguageRestarts) {
  CURRENT_LANGUAGE = 0;
  const Rect panel = language_popup_panel(kScreen, false);
  struct Case {
    Vec2 point;
    bool close;
    std::optional<LanguageIndex> chosen;
  } cases[] = {
      {language_popup_row(panel, 0).centre(), true, std::nullopt},  // the current language only closes
      {language_popup_row(panel, 5).centre(), true, 5},             // French
      {{600, 300}, true, std::nullopt},                             // outside the panel
      {{panel.min.x + 100, panel.min.y + 10}, false, std::nullopt},  // on the panel's heading
  };
  for (const Case& c : cases) {
    // Popup calls share no open flag, so a case that closes does not stop the next one from
    // drawing the popup again.
    const auto f = click_at(c.point);
    EXPECT_EQ(f.close, c.close) << c.point.x << "," << c.point.y;
    EXPECT_EQ(f.chosen, c.chosen) << c.point.x << "," << c.point.y;
  }
  toolkit::FrameInput escape;
  escape.keys.push_back({.key = toolkit::Key::Escape, .modifiers = {}, .repeat = false});
  // This is also the frame whose layer is examined below: the popup paints all its rows even when
  // it reports a close.
  EXPECT_TRUE(frame(escape).close);
  // Ten rows of flags and own names; the current one marked.
  const auto* layer = ctx().foreground_painter("language-popup");
  ASSERT_NE(layer, nullptr);
  int names = 0;
  // A name may be recorded as text or, when shaped, as an image, so both count; the heading is
  // left out by its text.
  for (const auto& c : layer->calls())
    if (c.kind == PaintKind::Image || (c.kind == PaintKind::Text && c.text != tr("LANGUAGE"))) ++names;
  EXPECT_EQ(names, 10);
}

TEST(LanguageRestart, ArgumentsAreTheArchivePathsBytes) {
  struct Case {
    std::optional<std::string> path;
    std::vector<std::string> args;
  } cases[] = {
      {std::nullopt, {}},                                       // the start screen: no argument
      {"/home/ada/photos.qob", {"/home/ada/photos.qob"}},
      {"/tmp/caf\xe9 \xff.qob", {"/tmp/caf\xe9 \xff.qob"}},     // not UTF-8: passed unchanged
      {"--extract", {"./--extract"}},                           // never an option
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(restart_arguments(c.path), c.args);
}

TEST_F(LanguagePopup, RestartSavesStartsAndClosesEvenWhenTheStartFails) {
  for (bool fails : {false, true}) {
    // The context is shared by the whole test program, so a Close left by the previous round would
    // spoil the count of one below.
    ctx().clear_window_commands();
    std::string program;
    std::vector<std::string> args;
    auto starter = [&](const std::string& p, const std::vector<std::string>& a) -> std::expected<void, std::string> {
      program = p;
      args = a;
      if (fails) return std::unexpected(std::string("No such file or directory"));
      return {};
    };
    const auto error = restart_in_language(ctx(), 5, std::string("/srv/caf\xe9.qob"), starter);
    EXPECT_EQ(settings_get("language"), "fr");
    // The running program is this test's own executable, so that is the path handed to the
    // starter.
    EXPECT_TRUE(program.ends_with("oxtel_kit_test")) << program;
    EXPECT_EQ(args, (std::vector<std::string>{"/srv/caf\xe9.qob"}));
    EXPECT_EQ(error.has_value(), fails);
    ASSERT_EQ(ctx().window_commands().size(), 1u);
    EXPECT_EQ(ctx().window_commands()[0].kind, toolkit::WindowCommandKind::Close);
  }
}

TEST_F(LanguagePopup, RealStarterPassesTheBytesToTheChild) {
  // /bin/sh writes its first argument's bytes to a file: what a new window
  // would be handed.
  const auto out = folder_.path() / "argument";
  const std::string script = "printf %s \"$1\" > '" + out.string() + "'";
  const std::string name = "/srv/caf\xe9.qob";
  // After `-c script` the shell takes the next argument as $0, hence the extra "sh"; the name then
  // arrives as $1.
  ASSERT_TRUE(default_program_starter()("/bin/sh", {"-c", script, "sh", name}));
  std::error_code ec;
  // The child is not waited for, so its file is polled. While the file does not exist, file_size()
  // sets `ec` and returns the largest value, which does not match. printf adds no newline, so the
  // sizes must agree exactly.
  EXPECT_TRUE(wait_until([&] { return std::filesystem::file_size(out, ec) == name.size(); }))
      << "the child wrote no " << name.size() << " bytes";
  std::ifstream in(out, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, name);
}

}  // namespace
}  // namespace quobra
