/*
 * Runs the card and the toast frame by frame on a recording context and checks what they painted,
 * returned and sounded. The frame helper of each fixture begins a frame, calls the function with
 * times chosen by the test, and leaves the paint calls in a named foreground layer that layer()
 * fetches, null when nothing was drawn. State carries over between frames of one test, so several
 * tests first draw a resting frame and then send the key or click that depends on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "oxtel/kit/busy_overlay.h"
#include "oxtel/kit/kit_fixture_for_tests.h"
#include "oxtel/kit/kit_sounds_for_tests.h"
#include "i18n/translate.h"
#include "skin/skin_registry.h"
#include "textshape/text_shaper.h"
#include "util/progress_state.h"
#include "window_kit/shaped_texts_for_tests.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {
namespace {

using namespace std::chrono_literals;
using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;
using Clock = std::chrono::steady_clock;

// Inset by one point, 1022 by 766, with its centre at (512, 384); the expected rectangles below
// follow from these numbers.
const Rect kScreen{{1, 1}, {1023, 767}};

class Overlay : public testing_support::KitTest {
 protected:
  // The counters and the cancel flag are shared by the process, so they are cleared on both sides
  // of a test. The base is set up first and torn down last.
  void SetUp() override {
    KitTest::SetUp();
    CANCEL_REQUESTED = false;
    BYTES_DONE = 0;
    BYTES_TOTAL = 0;
  }
  void TearDown() override {
    CANCEL_REQUESTED = false;
    BYTES_DONE = 0;
    BYTES_TOTAL = 0;
    KitTest::TearDown();
  }
  // One frame of the overlay; the job started `since` before now.
  bool frame(Clock::duration since, toolkit::FrameInput input = {}, JobKind kind = JobKind::Extracting,
             std::string_view text = "holiday.qob") {
    // Replaces the step of the input passed in, so each call moves the easing on by a thirtieth of
    // a second.
    input.time_step = 1.0 / 30;
    ctx().begin_frame(input);
    // The present is fixed at 100 s, so repeated calls with the same `since` ease the percentage
    // while the elapsed time stands still.
    const Clock::time_point now{100s};
    return show_busy_overlay(ctx(), {kind, text, now - since}, shown, kScreen, now);
  }
  const toolkit::RecordingPainter* layer() const { return ctx().foreground_painter("busy-overlay"); }
  // Gathers plain text calls alone. Labels that were shaped and painted as images are missing
  // here, so the Arabic test reads the image names instead.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    if (const auto* l = layer())
      for (const auto& c : l->calls())
        if (c.kind == PaintKind::Text) out.push_back(c.text);
    return out;
  }
  bool shows(std::string_view text) const {
    const auto t = texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // Stands in for the caller's variable: it lasts through the frames of a test and starts at 0 in
  // the next, since each test gets a new fixture.
  float shown = 0;
};

TEST_F(Overlay, ShortReadsShowNoCard) {
  BYTES_TOTAL = 100;
  BYTES_DONE = 50;
  // One millisecond short of the limit nothing is drawn, and the percentage stays at 0 although
  // half the bytes are counted; at 300 ms the card appears.
  EXPECT_FALSE(frame(299ms, {}, JobKind::Reading, "notes.txt"));
  EXPECT_EQ(layer(), nullptr);
  EXPECT_EQ(shown, 0);
  frame(300ms, {}, JobKind::Reading, "notes.txt");
  ASSERT_NE(layer(), nullptr);
  EXPECT_TRUE(shows("READING"));
  EXPECT_TRUE(shows("notes.txt"));
}

TEST_F(Overlay, CountedEverythingShowsNinetyNineWithoutAnEstimate) {
  BYTES_TOTAL = 480'000'000;
  BYTES_DONE = 480'000'000;
  // 120 frames make four seconds of easing, enough to settle at the target, which stops at 99 even
  // when done equals total.
  for (int i = 0; i < 120; ++i) frame(30s);
  EXPECT_NEAR(shown, 99, 1e-3);
  EXPECT_LE(shown, 99);
  EXPECT_TRUE(shows("99"));
  EXPECT_TRUE(shows("%"));
  EXPECT_TRUE(shows("EXTRACTING"));
  EXPECT_TRUE(shows("480.0 MB of 480.0 MB  \u00b7  30 s"));
  // A quarter counted: the estimate joins the line.
  BYTES_DONE = 120'000'000;
  frame(30s);
  // 120 MB in 30 s is 4 MB a second, so the remaining 360 MB need 90 s, shown as 1.5 min.
  EXPECT_TRUE(shows("120.0 MB of 480.0 MB  \u00b7  30 s  \u00b7  1.5 min left"));
}

// In an Arabic window the detail line is shaped right to left; on screen
// every size and duration still reads with its unit.
TEST_F(Overlay, ArabicDetailLineKeepsNumbersWithTheirUnits) {
  const LanguageIndex saved = CURRENT_LANGUAGE.load();
  CURRENT_LANGUAGE = 4;
  BYTES_TOTAL = 2'100'000'000;
  BYTES_DONE = 206'800'000;
  // 206.8 MB in 2 s is 103.4 MB a second; the other 1893.2 MB take about 18.3 s, hence the "18 s"
  // looked for below.
  frame(2s);
  // Put back before the first ASSERT, which would leave the test early on failure.
  CURRENT_LANGUAGE = saved;
  ASSERT_NE(layer(), nullptr);
  // Hides the fixture's number of the same name. The bar after each label keeps a match from
  // running across two labels.
  std::u32string shown;
  for (const auto& c : layer()->calls())
    if (c.kind == PaintKind::Image && c.texture && c.texture->name().starts_with("shaped:"))
      shown += visual_order(c.texture->name().substr(7)) + U"|";
  for (std::u32string_view whole : {U"206.8 MB", U"2.10 GB", U"2 s", U"18 s"})
    EXPECT_NE(shown.find(whole), std::u32string::npos) << std::string(whole.begin(), whole.end());
}

TEST_F(Overlay, JobsThatDoNotCountShowZero) {
  // With both counters at 0 the total is 0 too; ten frames must not move the percentage.
  for (int i = 0; i < 10; ++i) frame(3s, {}, JobKind::Testing);
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(shows("0"));
  EXPECT_TRUE(shows("TESTING"));
  EXPECT_TRUE(shows("0 B of 0 B  \u00b7  3 s"));
  // No arc is drawn for 0 %: only the track circle of radius 56.
  int rings = 0;
  for (const auto& c : layer()->calls())
    if (c.kind == PaintKind::Polyline && c.stroke.width == 9) ++rings;
  EXPECT_EQ(rings, 0);
}

TEST_F(Overlay, EscapeCancelsExactlyOnce) {
  auto& sounds = testing_support::SoundLog::instance();
  // The log is shared, so sounds are counted from this mark on.
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  toolkit::FrameInput escape;
  escape.keys.push_back({.key = toolkit::Key::Escape, .modifiers = {}, .repeat = false});
  EXPECT_FALSE(frame(1s));
  EXPECT_TRUE(shows("Cancel"));
  EXPECT_TRUE(frame(1s, escape));
  EXPECT_TRUE(CANCEL_REQUESTED.load());
  // The flag is already set, so the same key neither cancels again nor is consumed.
  EXPECT_FALSE(frame(1s, escape));
  EXPECT_FALSE(shows("Cancel"));  // the button is gone
  EXPECT_TRUE(ctx().escape_pressed());  // and the second Escape is left for others
  SOUNDS_ENABLED = 0;
  // Two presses give a single sound.
  EXPECT_EQ(sounds.since(mark, 1), (std::vector<std::string>{"cancel"}));
}

TEST_F(Overlay, CancelButtonSoundsItsClickAndTheCancel) {
  auto& sounds = testing_support::SoundLog::instance();
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  const Rect card = busy_card_rect(kScreen);
  // The button's centre lies 44 above the card's bottom, here at (512, 505).
  const toolkit::Vec2 button{card.centre().x, card.max.y - 44};
  toolkit::FrameInput rest;
  rest.pointer.position = button;
  // A resting frame puts the button on the screen under the pointer before the click arrives.
  frame(1s, rest);
  toolkit::FrameInput click = rest;
  click.pointer.primary_click = true;
  EXPECT_TRUE(frame(1s, click));
  SOUNDS_ENABLED = 0;
  // A press with the pointer adds the button's click to the cancel sound; Escape in the test above
  // gives the cancel alone.
  EXPECT_EQ(sounds.since(mark, 2), (std::vector<std::string>{"cancel", "click"}));
}

TEST_F(Overlay, CardBlocksThePointerAndCutsLongTexts) {
  // A control of the browser under the card never sees the pointer.
  toolkit::FrameInput over;
  over.pointer.position = toolkit::Vec2{30, 30};
  // The control is asked before the card is drawn in the same frame, so the card can block it from
  // the second pass on; the first pass is not checked.
  for (int i = 0; i < 2; ++i) {
    over.time_step = 1.0 / 30;
    ctx().begin_frame(over);
    const auto under = ctx().interact("nav-back", {{16, 16}, {50, 50}}, toolkit::Sense::Click);
    if (i == 1) {
      EXPECT_FALSE(under.hovered);
    }
    show_busy_overlay(ctx(), {JobKind::Extracting, std::string(300, 'x'), Clock::time_point{99s}}, shown, kScreen,
                      Clock::time_point{100s});
  }
  const Rect card = busy_card_rect(kScreen);
  EXPECT_EQ(card, (Rect{{332, 219}, {692, 549}}));
  // Without this flag the loop would pass even if the long label were never painted.
  bool cut = false;
  for (const auto& c : layer()->calls()) {
    if (c.kind != PaintKind::Text || !c.text.starts_with("xxx")) continue;
    cut = true;
    EXPECT_TRUE(c.text.ends_with("\u2026"));
    EXPECT_LE(c.rect.width(), card.width() - 40);
  }
  EXPECT_TRUE(cut);
  // Bytes that are not UTF-8 are shown, replaced.
  frame(1s, {}, JobKind::Opening, "caf\xe9.zip");
  EXPECT_TRUE(shows("caf\ufffd.zip"));
}

// The card's text is usually the archive's name: one mixing scripts reads
// in its own order in a left-to-right interface and a right-to-left one.
TEST_F(Overlay, AMixedNameOnTheCardReadsInItsOwnOrder) {
  testing_support::ShapedTextsSeen shaped;
  // Index 0 is the left-to-right interface and 4 the right-to-left one; the expected order is the
  // same for both.
  for (const LanguageIndex language : {LanguageIndex{0}, LanguageIndex{4}}) {
    CURRENT_LANGUAGE = language;
    // Forgets the labels of the previous language, so they cannot satisfy the check for this one.
    shaped.reset();
    frame(1s, {}, JobKind::Opening, "Пакет 包 حزمة.qob");
    const std::vector<std::string> labels = shaped.containing("Пакет");
    ASSERT_FALSE(labels.empty()) << language_code(language);
    // visual_order gives the characters as they stand on the screen from left to right, so the
    // Arabic word appears reversed in the expected text and the rest does not.
    for (const std::string& label : labels) EXPECT_EQ(visual_order(label), U"Пакет 包 ةمزح.qob") << language_code(language);
  }
}

// The defaults of frame show a toast with a folder over an open archive and no pointer, so a test
// names just what it changes.
class ToastTest : public testing_support::KitTest {
 protected:
  ToastFrame frame(Clock::duration remaining, bool folder = true, std::string_view text = "3 extracted to /home/ada",
                   bool archive_open = true, toolkit::PointerInput pointer = {}) {
    ctx().begin_frame(pointer);
    return show_toast(ctx(), text, folder, remaining, kScreen, archive_open);
  }
  const toolkit::RecordingPainter* layer() const { return ctx().foreground_painter("toast"); }
};

TEST_F(ToastTest, ExpiredOrWithoutAScreenItGoes) {
  // Exactly zero already counts as expired, and neither call opens a layer.
  EXPECT_TRUE(frame(0s).remove);
  EXPECT_TRUE(frame(-1s).remove);
  EXPECT_EQ(layer(), nullptr);
  ctx().begin_frame(toolkit::PointerInput{});
  // Time is left here, so the missing screen alone must remove the toast.
  EXPECT_TRUE(show_toast(ctx(), "Cancelled.", false, 2s, std::nullopt, true).remove);
  EXPECT_FALSE(frame(200ms).remove);
  EXPECT_EQ(ctx().shortest_delay(), 0.05);  // fading: a frame every 50 ms
}

TEST_F(ToastTest, SitsClearOfTheStatusLineOrHigherOnTheStartScreen) {
  for (bool archive_open : {true, false}) {
    frame(2s, false, "Cancelled.", archive_open);
    const auto& calls = layer()->calls();
    float bottom = 0, left = 1e9f, right = 0;
    // The first stroked rounded rectangle is the panel's border; the test on bottom keeps a later
    // one from replacing it.
    for (const auto& c : calls)
      if (c.kind == PaintKind::StrokeRoundedRect && bottom == 0) bottom = c.rect.max.y, left = c.rect.min.x, right = c.rect.max.x;
    // From a screen bottom of 767 this gives 683 over an open archive and 617 on the start screen.
    EXPECT_FLOAT_EQ(bottom, kScreen.max.y - (archive_open ? 84 : 150));
    EXPECT_NEAR((left + right) / 2, kScreen.centre().x, 1e-3);
  }
  EXPECT_EQ(toast_panel_rect(kScreen, 100, true), (Rect{{444, 639}, {580, 683}}));
}

TEST_F(ToastTest, ShowOpensTheFolderAndRemovesTheToast) {
  // This frame serves to find the button by its painted word; the next rests the pointer there and
  // the third clicks.
  frame(3s);
  const auto* l = layer();
  Rect button;
  for (const auto& c : l->calls())
    if (c.kind == PaintKind::Text && c.text == "Show") button = c.rect;
  ASSERT_GT(button.width(), 0);
  toolkit::PointerInput over;
  over.position = button.centre();
  frame(3s, true, "3 extracted to /home/ada", true, over);
  over.primary_click = true;
  const ToastFrame clicked = frame(3s, true, "3 extracted to /home/ada", true, over);
  EXPECT_TRUE(clicked.show_folder);
  EXPECT_TRUE(clicked.remove);
  // Without a folder there is no button, so nothing can ask for one to be opened.
  EXPECT_EQ(frame(3s, false).show_folder, false);
}

TEST_F(ToastTest, FadesItsLastFourTenthsAndCutsLongDestinations) {
  const auto p = skin::current_palette();
  frame(2s);
  // A copy, because the next frame records anew; the faded calls can stay a reference as they are
  // read before another frame begins.
  const auto full = layer()->calls();
  frame(200ms);
  const auto& half = layer()->calls();
  // Fading changes colours but not the number of calls, so the two frames can be compared index by
  // index.
  ASSERT_EQ(full.size(), half.size());
  bool border = false;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (full[i].kind == PaintKind::StrokeRoundedRect && !border) {  // the panel's, before the button's
      border = true;
      EXPECT_EQ(full[i].stroke.colour, with_alpha(p.accent_soft, 90));
      // 200 ms of the 400 ms fade gives an opacity of one half: 90 becomes 45, give or take 1 for
      // rounding.
      EXPECT_NEAR(half[i].stroke.colour.a, 45, 1);
    }
    if (full[i].kind == PaintKind::Text) {
      EXPECT_NEAR(half[i].colour.a, full[i].colour.a / 2.0, 1);
    }
  }
  EXPECT_TRUE(border);
  const std::string destination = "1,204 extracted to /home/ada/" + std::string(400, 'd');
  frame(2s, true, destination);
  bool cut = false;
  for (const auto& c : layer()->calls()) {
    if (c.kind != PaintKind::Text || !c.text.starts_with("1,204")) continue;
    cut = true;
    EXPECT_TRUE(c.text.ends_with("\u2026"));
    // The limit is 1022 - 320 = 702 points, which 400 letters exceed.
    EXPECT_LE(c.rect.width(), kScreen.width() - 320);
  }
  EXPECT_TRUE(cut);
}

}  // namespace
}  // namespace quobra
