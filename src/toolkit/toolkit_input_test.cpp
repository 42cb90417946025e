/*
 * Exercises the input side of the toolkit, from raw pointer events and key presses up to what a
 * screen sees. Pointer events go through PointerGestures, which turns them into one step per
 * frame. RecordingContext takes such a frame, and areas, edits and scroll areas declared after
 * begin_frame answer from it. Hover depends on the areas of the previous frame, so many tests run
 * an idle frame before the one they check. The later tests call scroll geometry, area reports, URI
 * lists and cursor pictures directly, without a window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "toolkit/area_report.h"
#include "toolkit/cursor_pictures.h"
#include "toolkit/frame_keys.h"
#include "toolkit/keyboard.h"
#include "toolkit/pointer_gestures.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/scroll_area.h"
#include "toolkit/tooltip_timer.h"
#include "toolkit/uri_list.h"
#include "util/secret_string.h"

namespace quobra::toolkit {
namespace {

constexpr Modifiers kNone{};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kAlt{.alt = true};

KeyPress press(Key key, Modifiers m = kNone) { return {key, m, false}; }

PointerInput at(float x, float y) {
  PointerInput p;
  p.position = Vec2{x, y};
  return p;
}

// The click stands alone: neither primary_pressed nor primary_down is set, so a test that needs
// the press or the held button sets those flags itself.
PointerInput click_at(float x, float y) {
  PointerInput p = at(x, y);
  p.primary_click = true;
  return p;
}

TEST(KeyRouting, FocusedTextEditKeepsTypingAndEditingKeysOnly) {
  // A modifier can move the same key to the other side: E with Shift is taken as typing, E with
  // Ctrl is left to the window. Left stays with the edit even under Alt, while Up is refused with
  // Alt and without.
  struct Case {
    KeyPress press;
    bool taken;
  } cases[] = {
      {press(Key::A), true},          {press(Key::E, kShift), true},  {press(Key::Num5), true},
      {press(Key::Space), true},      {press(Key::Backspace), true},  {press(Key::Delete), true},
      {press(Key::Left), true},       {press(Key::End, kShift), true}, {press(Key::Enter), true},
      {press(Key::A, kCtrl), true},   {press(Key::V, kCtrl), true},   {press(Key::Z, kCtrl), true},
      {press(Key::Escape), false},    {press(Key::Tab), false},       {press(Key::Down), false},
      {press(Key::Up), false},        {press(Key::PageDown), false},  {press(Key::F3), false},
      {press(Key::F, kCtrl), false},  {press(Key::E, kCtrl), false},  {press(Key::Left, kAlt), true},
      {press(Key::Up, kAlt), false},  {press(Key::B, kAlt), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(taken_by_text_edit(c.press), c.taken) << key_name(c.press.key) << " ctrl " << c.press.modifiers.ctrl
                                                    << " alt " << c.press.modifiers.alt;
}

TEST(KeyRouting, KeyNamesCoverEveryKey) {
  EXPECT_EQ(key_name(Key::F3), "F3");
  EXPECT_EQ(key_name(Key::PageDown), "PageDown");
  EXPECT_EQ(key_name(Key::Num0), "0");
  // The cast makes a value that names no key, so key_name has to answer with a fallback text.
  EXPECT_EQ(key_name(static_cast<Key>(250)), "Unknown");
}

TEST(FrameKeys, PressesKeepTheirOrderAndAConsumedPressIsGoneForLaterScreens) {
  FrameKeys keys;
  // Two Escapes with a shifted Down between them tell taking one press apart from taking every
  // press of a key. Each successful consume removes a single Escape and keeps the rest in order,
  // so four presses become three and then two.
  keys.frame_started({press(Key::Down), press(Key::Escape), press(Key::Down, kShift), press(Key::Escape)}, false);
  ASSERT_EQ(keys.presses().size(), 4u);
  EXPECT_EQ(keys.presses()[2], press(Key::Down, kShift));
  EXPECT_TRUE(keys.consume(Key::Escape));
  EXPECT_TRUE(keys.pressed(Key::Escape));  // the second press is still there
  EXPECT_TRUE(keys.consume(Key::Escape));
  EXPECT_FALSE(keys.pressed(Key::Escape));
  EXPECT_FALSE(keys.consume(Key::Escape));
  EXPECT_EQ(keys.presses(), (std::vector{press(Key::Down), press(Key::Down, kShift)}));
  // The two Down presses nobody consumed do not carry over: a new frame replaces the list, even
  // with an empty one.
  keys.frame_started({}, false);
  EXPECT_TRUE(keys.presses().empty());
}

// Draws one frame of a screen with a search field and returns the keys the
// screen would act on.
struct SearchScreen {
  // The context, the text and the last response outlive a single frame. Focus gained in one frame
  // decides who gets the keys of the next, and tests read edit after the call because frame
  // returns only the keys.
  RecordingContext ui;
  std::string search;
  TextEditResponse edit;
  std::vector<KeyPress> frame(const FrameInput& input) {
    // The order matters: begin_frame brings in the input, the edit then has its share, and
    // key_presses is read last so that the result is what remains for the screen.
    ui.begin_frame(input);
    edit = ui.text_edit("search", {{10, 10}, {200, 34}}, search, {.hint = "Search"});
    return ui.key_presses();
  }
};

TEST(RecordingContext, TypingIntoAFocusedEditTriggersNoShortcutButEscapeStillReaches) {
  SearchScreen s;
  FrameInput typing;
  // The A press and the text "a" report the same keystroke in two places. A focused edit has to
  // insert the text and also hold back the press, or the letter would trigger a shortcut as well.
  // The same input is used before and after focus to show the difference.
  typing.keys = {press(Key::A), press(Key::E, kCtrl), press(Key::F3)};
  typing.typed_text = "a";
  // Without focus every press is the window's and the edit takes no text.
  EXPECT_EQ(s.frame(typing).size(), 3u);
  EXPECT_EQ(s.search, "");

  FrameInput click;
  // The point 20,20 lies inside the field's box of 10..200 by 10..34, and the response of this
  // same frame already reports focus.
  click.pointer = click_at(20, 20);
  s.frame(click);
  EXPECT_TRUE(s.edit.has_focus);
  EXPECT_EQ(s.ui.focused_id(), "search");

  auto keys = s.frame(typing);
  EXPECT_EQ(s.search, "a");
  EXPECT_TRUE(s.edit.changed);
  EXPECT_EQ(keys, (std::vector{press(Key::E, kCtrl), press(Key::F3)}));

  FrameInput escape;
  escape.keys = {press(Key::Escape)};
  keys = s.frame(escape);
  // Escape does two things at once: it ends the focus and stays in the list for the screen. The
  // text typed so far is kept, not undone.
  EXPECT_EQ(keys, std::vector{press(Key::Escape)});
  EXPECT_TRUE(s.edit.focus_lost);
  EXPECT_FALSE(s.ui.focused_id());
  EXPECT_EQ(s.search, "a");
}

TEST(RecordingContext, EditSubmitsOnEnterLosesFocusOnAPressElsewhereAndIgnoresInputWhenDisabled) {
  SearchScreen s;
  s.ui.request_focus("search");
  // An empty frame is drawn between the request and the key, so the edit already has focus when
  // Enter arrives.
  s.frame({});
  FrameInput enter;
  enter.keys = {press(Key::Enter)};
  s.frame(enter);
  EXPECT_TRUE(s.edit.submitted);
  EXPECT_TRUE(s.edit.focus_lost);

  // Enter ended the focus above, so it has to be asked for again before a press elsewhere can be
  // seen to take it away.
  s.ui.request_focus("search");
  s.frame({});
  FrameInput elsewhere;
  elsewhere.pointer = at(300, 300);
  // Only the press is reported, with no click, so the edit must give up focus when the button goes
  // down and not wait for the release.
  elsewhere.pointer.primary_pressed = elsewhere.pointer.primary_down = true;
  s.frame(elsewhere);
  EXPECT_TRUE(s.edit.focus_lost);

  s.ui.request_focus("search");
  // The frame helper draws the field enabled, so this part drives the context itself. Focus was
  // requested and text arrives, yet a disabled edit must report no focus and leave the string
  // empty.
  s.ui.begin_frame(FrameInput{});
  FrameInput typing;
  typing.typed_text = "x";
  s.ui.begin_frame(typing);
  TextEditOptions disabled;
  disabled.enabled = false;
  auto r = s.ui.text_edit("search", {{10, 10}, {200, 34}}, s.search, disabled);
  EXPECT_FALSE(r.has_focus);
  EXPECT_EQ(s.search, "");
}

TEST(RecordingContext, FocusAskedForSelectsTheTextSoTypingReplacesIt) {
  SearchScreen s;
  s.search = "old";
  s.ui.request_focus("search");
  s.frame({});
  FrameInput typing;
  typing.typed_text = "n";
  s.frame(typing);
  EXPECT_EQ(s.search, "n");
  // The selection is used up by the first text: "old" becomes "n", and the same input once more
  // appends to give "nn".
  s.frame(typing);
  EXPECT_EQ(s.search, "nn");
}

TEST(RecordingContext, SecretEditKeepsCharactersWholeAtItsLimitAndBackspaceTakesOneCharacter) {
  RecordingContext ui;
  SecretBytes password;
  const Rect box{{0, 0}, {100, 20}};
  TextEditOptions options;
  options.masked = true;
  // The limit counts bytes, not characters. "ab" takes 2 and the first é 2 more, which makes 4;
  // the second é would make 6. Filling up to exactly 5 would leave half a character, so the text
  // stops at 4 bytes.
  options.max_bytes = 5;
  ui.request_focus("pw");
  ui.begin_frame(FrameInput{});
  ui.secret_text_edit("pw", box, password, options);
  FrameInput typing;
  typing.typed_text = "ab\xC3\xA9\xC3\xA9";  // "abéé": the second é would pass 5 bytes
  ui.begin_frame(typing);
  auto r = ui.secret_text_edit("pw", box, password, options);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(password.view(), "ab\xC3\xA9");
  FrameInput back;
  // One Backspace has to remove both bytes of é, taking the text from 4 bytes to 2. Removing a
  // single byte would leave invalid UTF-8 behind.
  back.keys = {press(Key::Backspace)};
  ui.begin_frame(back);
  ui.secret_text_edit("pw", box, password, options);
  EXPECT_EQ(password.view(), "ab");
}

TEST(RecordingContext, FocusedAreaIsClickedByEnterOrSpace) {
  RecordingContext ui;
  ui.request_focus("ok");
  FrameInput enter;
  enter.keys = {press(Key::Enter)};
  ui.begin_frame(enter);
  EXPECT_TRUE(ui.interact("ok", {{0, 0}, {10, 10}}, Sense::Click).clicked);
  // The second area shows that the key goes to the focused id alone and not to whichever areas are
  // drawn in the frame.
  EXPECT_FALSE(ui.interact("cancel", {{20, 0}, {30, 10}}, Sense::Click).clicked);
  // The click belongs to the frame that carried the key. Without a new press the same area must
  // not be clicked again.
  ui.begin_frame(FrameInput{});
  EXPECT_FALSE(ui.interact("ok", {{0, 0}, {10, 10}}, Sense::Click).clicked);
}

TEST(RecordingContext, SecondaryClickGoesToTheHoveredArea) {
  RecordingContext ui;
  // A frame with the pointer resting on the row registers it first, so the right click meets an
  // area known from the frame before.
  ui.begin_frame(at(5, 5));
  ui.interact("row", {{0, 0}, {10, 10}}, Sense::Click);
  PointerInput right = at(5, 5);
  right.secondary_click = true;
  ui.begin_frame(right);
  auto r = ui.interact("row", {{0, 0}, {10, 10}}, Sense::Click);
  EXPECT_TRUE(r.secondary_clicked);
  EXPECT_FALSE(r.clicked);
}

// The frames a run of pointer events gives, as one letter each: p a
// press, d a drag begun, c a click, 2 a double click (with its click),
// r a secondary click, - nothing.
std::string frames_of(PointerGestures& g) {
  std::string out;
  // The body runs at least once, so a gesture object with no step waiting gives "-" and not an
  // empty string. The loop stops as soon as the last step is taken, without adding a trailing
  // dash.
  do {
    const PointerInput in = g.take_frame();
    char c = '-';
    // The order of the tests decides the letter. A double click also carries primary_click, so it
    // must be tried before the plain click or it would read as c. One that came without its click
    // would fall through to a dash and fail the comparison.
    if (in.primary_pressed) c = 'p';
    else if (in.primary_drag_began) c = 'd';
    else if (in.primary_double_click && in.primary_click) c = '2';
    else if (in.primary_click) c = 'c';
    else if (in.secondary_click) c = 'r';
    out += c;
  } while (g.steps_pending());
  return out;
}

TEST(PointerGestures, EveryPressReleaseAndDragBeginningGetsAFrameOfItsOwn) {
  using enum PointerButton;
  PointerGestures g;
  // Two clicks and a right click, all between two frames.
  g.pressed(Primary, {10, 10}, 1.00);
  g.released(Primary, {10, 10}, 1.05);
  g.pressed(Primary, {11, 10}, 1.10);
  g.released(Primary, {11, 10}, 1.15);
  g.pressed(Secondary, {11, 10}, 1.20);
  g.released(Secondary, {11, 10}, 1.25);
  // Six events give six letters. The dash is the press of the right button, for which there is no
  // letter; its click comes with the release. The second primary press is 0.10 s after the first
  // and one point aside, so its release counts as double.
  EXPECT_EQ(frames_of(g), "pcp2-r");
  // A press, a drag and its release between two frames: the drag begins
  // while the button is still down, and the release is no click.
  g.pressed(Primary, {10, 10}, 2.0);
  // This move already passes the threshold, so the drag frame reports 30,10, where the drag began.
  // The move to 40,10 gets no frame of its own; that position first shows in the release frame.
  // Press, drag and release are therefore three steps, and nothing is pending after them.
  g.moved({30, 10});
  g.moved({40, 10});
  g.released(Primary, {40, 10}, 2.1);
  PointerInput press = g.take_frame();
  EXPECT_TRUE(press.primary_pressed && press.primary_down);
  PointerInput drag = g.take_frame();
  EXPECT_TRUE(drag.primary_drag_began && drag.primary_down);
  EXPECT_EQ(drag.position, (Vec2{30, 10}));
  EXPECT_EQ(drag.press_origin, (Vec2{10, 10}));
  PointerInput release = g.take_frame();
  EXPECT_FALSE(release.primary_click || release.primary_down || release.press_origin);
  EXPECT_EQ(release.position, (Vec2{40, 10}));
  EXPECT_FALSE(g.steps_pending());
  // Nothing more waits: the frame shows where the pointer is now, in the
  // points of the moment.
  g.moved({50, 60});
  EXPECT_EQ(g.take_frame().position, (Vec2{50, 60}));
  // The pointer has not moved, but the size of a point has changed. The stored position must be
  // multiplied by the factor, taking 50,60 to 25,30, or the next frame would hit the wrong place
  // until the mouse moves.
  g.rescale(0.5f);
  EXPECT_EQ(g.take_frame().position, (Vec2{25, 30}));
  g.left();
  EXPECT_FALSE(g.take_frame().position);
}

TEST(PointerGestures, APressBecomesADragOnlyOncePastTheThreshold) {
  using enum PointerButton;
  struct Case {
    Vec2 move;
    bool drag;
  };
  // The distance is measured in a straight line. A move of 4,4 is about 5.7 points and stays a
  // press, and exactly 6 does too, while 5,4 is about 6.4 and drags although neither axis reaches
  // 6.
  const Case cases[] = {
      {{0, 0}, false}, {{6, 0}, false}, {{4, 4}, false}, {{0, -6}, false},
      {{5, 4}, true},  {{6.5f, 0}, true}, {{0, -7}, true}, {{-40, 25}, true},
  };
  for (const auto& c : cases) {
    PointerGestures g;
    const Vec2 from{100, 100};
    g.pressed(Primary, from, 0);
    // Besides checking the press, this takes its step out of the queue, so the next frame shows
    // the effect of the move alone.
    EXPECT_EQ(frames_of(g), "p");
    g.moved(from + c.move);
    const PointerInput held = g.take_frame();
    EXPECT_EQ(held.primary_drag_began, c.drag) << c.move.x << "," << c.move.y;
    EXPECT_TRUE(held.primary_down);
    if (c.drag) {  // further motion of the same drag begins nothing again
      g.moved(from + c.move * 2);
      EXPECT_FALSE(g.take_frame().primary_drag_began);
    }
    // Returning to the starting point does not turn a drag back into a click. The release happens
    // at distance 0 in both cases, and only what happened on the way decides between "-" and "c".
    g.moved(from);
    g.released(Primary, from, 0.1);
    EXPECT_EQ(frames_of(g), c.drag ? "-" : "c") << c.move.x << "," << c.move.y;
  }
}

TEST(PointerGestures, ADoubleClickIsASecondClickSoonAndNearTheFirst) {
  using enum PointerButton;
  struct Case {
    const char* what;
    double second_press;  // seconds after the first
    Vec2 second_at;
    std::string frames;
  };
  const Vec2 first{50, 50};
  // Press times count from the first press at 0, and a press exactly at the time limit still makes
  // a double click. An offset of 4,3 is 5 points away and near enough, while 8 points is too far.
  const Case cases[] = {
      {"quick, same place", 0.12, first, "pcp2"},
      {"at the time limit", kDoubleClickSeconds, first, "pcp2"},
      {"too late", kDoubleClickSeconds + 0.05, first, "pcpc"},
      {"a little aside", 0.12, {54, 53}, "pcp2"},
      {"too far aside", 0.12, {58, 50}, "pcpc"},
  };
  for (const auto& c : cases) {
    PointerGestures g;
    g.pressed(Primary, first, 0);
    g.released(Primary, first, 0.05);
    g.pressed(Primary, c.second_at, c.second_press);
    g.released(Primary, c.second_at, c.second_press + 0.05);
    EXPECT_EQ(frames_of(g), c.frames) << c.what;
  }
  // A third click starts over; a drag between two clicks breaks them apart.
  PointerGestures g;
  for (double t : {0.0, 0.1, 0.2, 0.3}) {
    g.pressed(Primary, first, t);
    g.released(Primary, first, t + 0.02);
  }
  // The third click is as close to the second in time and place as the second was to the first. It
  // still reads as a plain c, because a double click uses up its pair and the next one needs two
  // fresh clicks.
  EXPECT_EQ(frames_of(g), "pcp2pcp2");
  g.pressed(Primary, first, 5.0);
  g.released(Primary, first, 5.02);
  g.pressed(Primary, first, 5.1);
  g.moved(first + Vec2{20, 0});
  g.released(Primary, first + Vec2{20, 0}, 5.12);
  g.pressed(Primary, first, 5.2);
  g.released(Primary, first, 5.22);
  // The last press is at the same place as the first click and only 0.2 s after it. The drag in
  // between means that the earlier click no longer counts, so the final letter is c and not 2.
  EXPECT_EQ(frames_of(g), "pcpd-pc");
}

TEST(PointerGestures, AfterTheWindowManagerTookTheDragItsReleaseIsNoClick) {
  using enum PointerButton;
  PointerGestures g;
  g.pressed(Primary, {10, 10}, 0);
  g.moved({30, 10});
  EXPECT_EQ(frames_of(g), "pd");
  // From here on the button no longer counts as held. A release that arrives all the same must
  // produce neither a click nor a held button, and must not disturb the next press.
  g.system_took_pointer();
  EXPECT_FALSE(g.primary_held());
  g.released(Primary, {30, 10}, 0.2);
  const PointerInput after = g.take_frame();
  EXPECT_FALSE(after.primary_click || after.primary_down);
  // The next press and release are a click again.
  g.pressed(Primary, {30, 10}, 1);
  g.released(Primary, {30, 10}, 1.05);
  EXPECT_EQ(frames_of(g), "pc");
}

// A band that moves the window and double-clicks, with a button on it.
TEST(RecordingContext, ADragBelongsToTheAreaPressedAndBeginsPastTheThreshold) {
  using enum PointerButton;
  RecordingContext ui;
  PointerGestures g;
  struct Seen {
    Response band, button;
  };
  auto frame = [&] {
    // Each call takes one step from the gestures, so events that outnumber the frames wait in the
    // queue for later calls.
    ui.begin_frame(g.take_frame());
    Seen s;
    s.band = ui.interact("band", {{0, 0}, {200, 40}}, Sense::ClickAndDrag);
    // Registered after the band, the button lies on top where the two overlap, at 160..180 by
    // 10..30. Swapping the two calls would give those points to the band.
    s.button = ui.interact("button", {{160, 10}, {180, 30}}, Sense::Click);
    return s;
  };
  g.moved({150, 20});
  frame();
  g.pressed(Primary, {150, 20}, 0);
  Seen s = frame();
  EXPECT_TRUE(s.band.pressed);
  EXPECT_FALSE(s.band.drag_started);
  // From the press at 150,20 this is about 4.5 points. The next move, to 165,20, is 15 points from
  // the press.
  g.moved({154, 22});
  EXPECT_FALSE(frame().band.drag_started) << "still within the threshold";
  g.moved({165, 20});  // past it, and over the button by now
  s = frame();
  EXPECT_TRUE(s.band.drag_started);
  EXPECT_FALSE(s.button.drag_started || s.button.pressed);
  // This point is on the band and clear of the button, and the release happens here too. The band
  // stays unclicked because the press had become a drag, not because the pointer had left it.
  g.moved({190, 30});
  EXPECT_FALSE(frame().band.drag_started) << "a drag begins once";
  g.released(Primary, {190, 30}, 0.3);
  s = frame();
  EXPECT_FALSE(s.band.clicked || s.button.clicked);

  // A press on the button never drags the band under it.
  g.moved({170, 20});
  frame();
  g.pressed(Primary, {170, 20}, 1);
  frame();
  // The pointer ends up 50 points away and over the band. Distance and position would both allow a
  // drag there, so only the area that was pressed prevents it.
  g.moved({120, 20});
  s = frame();
  EXPECT_FALSE(s.band.drag_started);

  // A double click on the band: two clicks, the second one double, no drag.
  g.released(Primary, {120, 20}, 1.1);
  frame();
  std::vector<Seen> seen;
  for (double t : {2.0, 2.15}) {
    g.pressed(Primary, {60, 20}, t);
    g.released(Primary, {60, 20}, t + 0.05);
  }
  // Both clicks were queued before any frame, so this loop draws four: press, click, press, double
  // click. That is why the releases are at indices 1 and 3.
  do seen.push_back(frame());
  while (g.steps_pending());
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[1].band.clicked && !seen[1].band.double_clicked);
  EXPECT_TRUE(seen[3].band.clicked && seen[3].band.double_clicked);
  for (const auto& one : seen) EXPECT_FALSE(one.band.drag_started);
}

TEST(Tooltips, ShowAfterTheDelayAskForAFrameUntilThenAndHideOnAPress) {
  TooltipTimer timer;
  timer.frame_started(std::string("a"), false, 10.0);
  // The timer has three answers. It gives the time left, here 0.2 s gone of 0.5; it gives 0.0 once
  // the delay has passed, never a negative number; and it gives nothing for an id the pointer is
  // not on.
  EXPECT_NEAR(*timer.remaining("a", 10.2, 0.5), 0.3, 1e-9);
  EXPECT_EQ(timer.remaining("a", 10.6, 0.5), 0.0);
  EXPECT_FALSE(timer.remaining("b", 10.6, 0.5));
  timer.frame_started(std::string("a"), false, 10.7);  // still on a: the clock keeps running
  EXPECT_EQ(timer.remaining("a", 10.7, 0.5), 0.0);
  timer.frame_started(std::string("a"), true, 10.8);
  EXPECT_FALSE(timer.remaining("a", 10.8, 0.5));
  // A frame with nothing hovered ends the stay. Coming back at 11.0 starts the clock afresh, so
  // the full 0.5 s is due again.
  timer.frame_started(std::nullopt, false, 10.9);
  timer.frame_started(std::string("a"), false, 11.0);
  EXPECT_NEAR(*timer.remaining("a", 11.0, 0.5), 0.5, 1e-9);

  RecordingContext ui;
  auto frame = [&](double t) {
    ui.set_input_time(t);
    ui.begin_frame(at(5, 5));
    ui.interact("close", {{0, 0}, {10, 10}}, Sense::Click);
    ui.tooltip("close", "Close");
  };
  frame(0);
  frame(0.1);  // hover is judged on the previous frame's areas: it starts here
  frame(0.4);
  EXPECT_TRUE(ui.tooltips().empty());
  ASSERT_TRUE(ui.shortest_delay());
  // The hover began at 0.1, so at 0.4 it has lasted 0.3 s and 0.2 s are left of a delay of 0.5.
  // The waiting tooltip asks for a frame through shortest_delay; without that an idle window would
  // not draw again at 0.6.
  EXPECT_NEAR(*ui.shortest_delay(), 0.2, 1e-9);
  frame(0.6);
  ASSERT_EQ(ui.tooltips().size(), 1u);
  EXPECT_EQ(ui.tooltips()[0].second, "Close");
}

TEST(ForegroundLayers, StackInFirstBegunOrderAndTakeThePointerBeforeTheScreenUnderThem) {
  RecordingContext ui;
  auto frame = [&](const PointerInput& p) {
    ui.begin_frame(p);
    Painter& menu = ui.begin_foreground("menu");
    menu.fill_circle({1, 1}, 1, Rgba8{0, 0, 0, 255});
    // The backdrop covers the footer link as well as the menu row. The row is registered later in
    // the same layer and so lies above it, while the footer link lies below it because of its
    // layer.
    Response backdrop = ui.interact("menu-backdrop", {{0, 0}, {500, 560}}, Sense::Click);
    ui.end_foreground();
    ui.begin_foreground("toast");
    ui.end_foreground();
    ui.begin_foreground("menu");  // back into the first layer: it stays below the toast
    Response row = ui.interact("menu0", {{10, 10}, {100, 40}}, Sense::Click);
    ui.end_foreground();
    // Registered last but on the main screen: under both layers.
    Response button = ui.interact("footer-link", {{0, 500}, {500, 560}}, Sense::Click);
    return std::tuple{backdrop, row, button};
  };
  frame(at(50, 520));
  auto [backdrop, row, button] = frame(click_at(50, 520));
  EXPECT_TRUE(backdrop.clicked);
  EXPECT_FALSE(button.hovered);
  EXPECT_FALSE(row.hovered);
  std::tie(backdrop, row, button) = frame(click_at(50, 20));
  EXPECT_TRUE(row.clicked);
  EXPECT_FALSE(backdrop.hovered);
  EXPECT_EQ(ui.foreground_order(), (std::vector<std::string>{"menu", "toast"}));
  ASSERT_NE(ui.foreground_painter("menu"), nullptr);
  // Three frames have run, each drawing one circle and then opening the menu layer a second time.
  // A count of 1 shows that calls do not pile up across frames and that reopening a layer does not
  // wipe what it already holds.
  EXPECT_EQ(ui.foreground_painter("menu")->calls().size(), 1u);
  EXPECT_EQ(ui.foreground_painter("nothing"), nullptr);
}

TEST(AreaReport, ListsEveryAreaInWindowUnitsWithWhetherItAnswersAndWhetherItIsOnTop) {
  // The last number of each entry is its layer. "under" comes later in the list than the entry
  // with the tab, but that entry is on layer 1 and covers it completely.
  const std::vector<RegisteredArea> areas{
      {"backdrop", {{0, 0}, {200, 100}}, Sense::Click, 0}, {"a", {{10, 10}, {50, 50}}, Sense::Click, 0},
      {"off", {{60, 10}, {90.4f, 40}}, Sense::Hover, 0},  {"tab\tid", {{0, 0}, {20, 20}}, Sense::Click, 1},
      {"under", {{5, 5}, {15, 15}}, Sense::Click, 0},     {"gone", {{70, 70}, {70, 90}}, Sense::Click, 0}};
  // The columns are x, y, width and height in whole units, then whether the area answers clicks
  // and whether it is on top. A width of 30.4 becomes 30, and a tab inside an id becomes a space
  // so that the columns stay apart. "a" is partly covered yet still counts as on top, while "gone"
  // has no width and does not.
  EXPECT_EQ(format_area_lines(areas, Vec2{30.4f, 29.6f}, std::string("a"), 1),
            "pointer\t30\t30\n"
            "hovered\ta\n"
            "area\tbackdrop\t0\t0\t200\t100\t1\t1\n"
            "area\ta\t10\t10\t40\t40\t1\t1\n"
            "area\toff\t60\t10\t30\t30\t0\t1\n"
            "area\ttab id\t0\t0\t20\t20\t1\t1\n"
            "area\tunder\t5\t5\t10\t10\t1\t0\n"
            "area\tgone\t70\t70\t0\t20\t1\t0\n");
  // At 1.5 window units a point, and with the pointer outside.
  EXPECT_EQ(format_area_lines(std::span(areas).subspan(1, 1), std::nullopt, std::nullopt, 1.5f),
            "pointer\t\t\nhovered\t\narea\ta\t15\t15\t60\t60\t1\t1\n");
}

TEST(AreaReport, TheFileIsRewrittenOnlyWhenAreasHoverOrButtonsChange) {
  // The process id in the name keeps test runs at the same time from writing into each other's
  // folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quobra-area-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "areas.txt").string();
  auto read = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<RegisteredArea> areas{{"ok", {{0, 0}, {10, 10}}, Sense::Click, 0}};
  AreaReportFile report(path);
  report.after_frame(1, areas, Vec2{5, 5}, at(5, 5), std::string("ok"), 1);
  report.after_frame(2, areas, Vec2{5, 5}, at(5, 5), std::string("ok"), 1);  // nothing new: frame 1 stays
  EXPECT_EQ(read(), "frame\t1\npointer\t5\t5\nhovered\tok\narea\tok\t0\t0\t10\t10\t1\t1\npresses\t0\nclicks\t0\n");
  PointerInput click = at(5, 5);
  click.primary_click = true;
  // Areas, pointer and hover are the same as before, so the click alone causes the rewrite. Only
  // primary_click is set, which is why the clicks go to 1 and the presses stay at 0.
  report.after_frame(3, areas, Vec2{5, 5}, click, std::string("ok"), 1);
  EXPECT_TRUE(read().starts_with("frame\t3\n"));
  EXPECT_TRUE(read().ends_with("presses\t0\nclicks\t1\n"));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  std::filesystem::remove_all(dir);
}

TEST(InteractionAreas, AHoverAreaTakesThePointerButAnswersNoClickKeyOrDrag) {
  InteractionAreas areas;
  PointerInput press = at(10, 10);
  press.primary_click = press.primary_pressed = true;
  // The first round only makes both areas known. Hover is asserted in the second, while the
  // refusal to answer must hold in both.
  for (int frame = 0; frame < 2; ++frame) {
    areas.frame_started(press);
    // A key activation is aimed at the hover area too, so that this path to a click is tested
    // along with the pointer.
    areas.set_keyboard_activation("off");
    areas.interact("below", {{0, 0}, {50, 50}}, Sense::ClickAndDrag);
    const Response r = areas.interact("off", {{0, 0}, {20, 20}}, Sense::Hover);
    EXPECT_FALSE(r.clicked || r.pressed || r.drag_started || r.double_clicked);
    if (frame == 1) EXPECT_TRUE(r.hovered);
  }
}

TEST(ScrollMaths, ThumbLengthPositionAndClamping) {
  // The track starts at y 100, and thumb_top is a window position, not a distance along the track.
  // With 800 points of content the thumb is 200 * 200 / 800 = 50 long and has 150 to travel. An
  // offset of 300 out of 600 moves it 75, to 175.
  const Rect area{{0, 100}, {200, 300}};  // 200 points tall
  struct Case {
    float content, offset;
    float thumb_top, thumb_length, max_offset;
  } cases[] = {
      {800, 0, 100, 50, 600},       // a quarter of the content shows: a quarter of the track
      {800, 600, 250, 50, 600},     // at the end the thumb touches the bottom
      {800, 300, 175, 50, 600},
      {800, 9000, 250, 50, 600},    // clamped
      {800, -5, 100, 50, 600},
      {100000, 0, 100, kMinScrollThumbLength, 99800},  // the thumb never shrinks below its minimum
      {150, 40, 100, 200, 0},       // everything fits: no travel
  };
  for (const auto& c : cases) {
    auto bar = scroll_bar_geometry(area, c.content, c.offset);
    EXPECT_FLOAT_EQ(bar.max_offset, c.max_offset) << c.content << " " << c.offset;
    EXPECT_FLOAT_EQ(bar.thumb.min.y, c.thumb_top) << c.content << " " << c.offset;
    EXPECT_FLOAT_EQ(bar.thumb.height(), c.thumb_length) << c.content << " " << c.offset;
    EXPECT_FLOAT_EQ(bar.track.width(), kScrollBarWidth);
  }
  auto bar = scroll_bar_geometry(area, 800, 0);
  // This is the way back from thumb to offset: 175 is 75 of the 150 points of travel, so the
  // offset is half of 600. Positions beyond either end of the track are held at 0 and 600.
  EXPECT_FLOAT_EQ(offset_for_thumb_top(bar, 175), 300);
  EXPECT_FLOAT_EQ(offset_for_thumb_top(bar, -40), 0);
  EXPECT_FLOAT_EQ(offset_for_thumb_top(bar, 1e9f), 600);
  // Values that are not finite fall back to the start, so a bad measurement cannot leave NaN in a
  // stored offset.
  EXPECT_FLOAT_EQ(clamp_scroll_offset(std::nanf(""), 200, 800), 0);
  EXPECT_FLOAT_EQ(clamp_scroll_offset(10, 200, std::numeric_limits<float>::infinity()), 0);
}

TEST(ScrollArea, WheelScrollsTheTopmostAreaThumbDragsAndTheOffsetIsKeptOnlyWhileShown) {
  RecordingContext ui;
  RecordingPainter painter;
  const Rect outer{{0, 0}, {300, 400}}, inner{{20, 20}, {200, 220}};
  ScrollView outer_view, inner_view;
  auto frame = [&](const PointerInput& p, bool with_inner = true) {
    ui.begin_frame(p);
    // The outer area is declared first and the inner one after it, which makes the inner one
    // topmost under the pointer at 50,50.
    outer_view = ui.scroll_area("outer", outer, 1000, painter);
    if (with_inner) inner_view = ui.scroll_area("inner", inner, 400, painter);
  };
  frame(at(50, 50));
  EXPECT_TRUE(inner_view.bar_shown);
  EXPECT_FLOAT_EQ(inner_view.viewport.max.x, 200 - kScrollBarWidth);
  PointerInput wheel = at(50, 50);
  wheel.wheel.y = -kWheelStepPoints * 3;  // three notches down
  frame(wheel);
  EXPECT_FLOAT_EQ(inner_view.offset, 120);
  EXPECT_FLOAT_EQ(outer_view.offset, 0);
  // The inner area has 400 points of content in 200 points of height, so it can scroll 200. Three
  // more notches would reach 240.
  frame(wheel);
  EXPECT_FLOAT_EQ(inner_view.offset, 200);  // clamped at the end
  PointerInput up = at(250, 350);
  up.wheel.y = kWheelStepPoints;
  frame(up);
  EXPECT_FLOAT_EQ(outer_view.offset, 0);  // already at the top

  // Drag the outer thumb (track x 286..300, thumb 0..160 at offset 0) down 60 points.
  frame(at(293, 10));
  PointerInput down = at(293, 10);
  down.primary_down = down.primary_pressed = true;
  // No PointerGestures feeds this test, so the origin of the press is set by hand, here and in the
  // drag frame, where it must stay at the point pressed while the position moves on.
  down.press_origin = Vec2{293, 10};
  frame(down);
  PointerInput drag = at(293, 70);
  drag.primary_down = true;
  drag.press_origin = Vec2{293, 10};
  frame(drag);
  // The thumb is 400 * 400 / 1000 = 160 long and has 240 to travel over an offset range of 600.
  // Moving it 60 points therefore scrolls the content by 150.
  EXPECT_FLOAT_EQ(outer_view.offset, 60.0f / (400 - 160) * 600);

  // The inner area stood at 200. Once it is no longer drawn its offset is dropped, so it starts at
  // 0 when it returns.
  frame(at(0, 0), false);
  frame(at(0, 0), false);
  EXPECT_FALSE(ui.scroll_offset("inner"));
  frame(at(0, 0));
  EXPECT_FLOAT_EQ(inner_view.offset, 0);
}

TEST(ScrollArea, AnInnerAreaAtItsEndOrWithNothingToScrollHandsTheWheelToTheAreaAroundIt) {
  const Rect outer{{0, 0}, {300, 400}}, inner{{20, 20}, {200, 120}};  // inner: 100 points tall
  struct Case {
    const char* what;
    // The inner box is 100 points tall, so 400 points of content end at offset 300 and 60 points
    // leave nothing to scroll. A notch moves 40 points, which takes the middle case from 100 to
    // 140 and the outer area from 200 to 160 on the way up.
    float inner_content, inner_start, outer_start;
    float notches;  // positive: towards the end
    float inner_after, outer_after;
    bool inner_in_a_layer = false;  // a dialog over the screen
  } cases[] = {
      {"a box with nothing to scroll", 60, 0, 0, 1, 0, 40},
      {"a box in the middle keeps the wheel", 400, 100, 0, 1, 140, 0},
      {"a box at its end", 400, 300, 0, 1, 300, 40},
      {"a box at its start, wheel up", 400, 0, 200, -1, 0, 160},
      {"a box with nothing to scroll, wheel up", 60, 0, 200, -1, 0, 160},
      {"a dialog's box never hands the wheel to the screen below", 60, 0, 0, 1, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingContext ui;
    RecordingPainter painter;
    ScrollView outer_view, inner_view;
    auto frame = [&](const PointerInput& p) {
      ui.begin_frame(p);
      outer_view = ui.scroll_area("form", outer, 1000, painter);
      if (c.inner_in_a_layer) {
        // Rectangle, content and wheel match the first case, and only the layer differs. There the
        // outer area moves to 40; here it must stay at 0.
        Painter& layer = ui.begin_foreground("dialog");
        inner_view = ui.scroll_area("box", inner, c.inner_content, layer);
        ui.end_foreground();
      } else {
        inner_view = ui.scroll_area("box", inner, c.inner_content, painter);
      }
    };
    ui.scroll_to("form", c.outer_start);
    ui.scroll_to("box", c.inner_start);
    frame(at(50, 50));
    PointerInput wheel = at(50, 50);
    wheel.wheel.y = -kWheelStepPoints * c.notches;
    frame(wheel);
    EXPECT_FLOAT_EQ(inner_view.offset, c.inner_after);
    EXPECT_FLOAT_EQ(outer_view.offset, c.outer_after);
  }
}

TEST(WindowCommands, AreRecordedInOrderAndStateIsScriptable) {
  RecordingContext ui;
  ui.set_inner_size({600, 400});
  ui.start_system_resize(ResizeDirection::SouthWest);
  ui.start_system_move();
  ui.close_window();
  ASSERT_EQ(ui.window_commands().size(), 4u);
  EXPECT_EQ(ui.window_commands()[0].kind, WindowCommandKind::SetInnerSize);
  EXPECT_EQ(ui.window_commands()[0].value, (Vec2{600, 400}));
  EXPECT_EQ(ui.window_commands()[1].direction, ResizeDirection::SouthWest);
  EXPECT_EQ(ui.window_commands()[3].kind, WindowCommandKind::Close);
  EXPECT_FALSE(ui.is_maximised());
  ui.toggle_maximised();
  EXPECT_TRUE(ui.is_maximised());
  // Scripting the state stands for a change made from outside and records no command. The count of
  // six below relies on this: four commands from before, the toggle and one zoom.
  ui.script_maximised(false);
  EXPECT_FALSE(ui.is_maximised());
  ui.script_monitor_size(std::nullopt);
  EXPECT_FALSE(ui.monitor_size());
  ui.set_zoom_factor(std::nanf(""));
  ui.set_zoom_factor(0.1f);
  ui.set_zoom_factor(0.8f);
  EXPECT_FLOAT_EQ(ui.zoom_factor(), 1);  // from the next frame on
  ASSERT_EQ(ui.window_commands().size(), 6u);  // the toggle, and one zoom: the two out of range were ignored
  EXPECT_FLOAT_EQ(ui.window_commands().back().value.x, 0.8f);
  ui.begin_frame(FrameInput{});
  EXPECT_FLOAT_EQ(ui.zoom_factor(), 0.8f);
  ui.set_clipboard_text("copied");
  EXPECT_EQ(ui.clipboard_text(), "copied");
}

TEST(FileDrops, DroppedAndHoveringFilesReachTheScreenAsScripted) {
  RecordingContext ui;
  FrameInput hover;
  hover.file_hover = FileHover{{"/tmp/a b.txt", "/tmp/c"}, {40, 50}};
  ui.begin_frame(hover);
  ASSERT_TRUE(ui.input().file_hover);
  EXPECT_EQ(ui.input().file_hover->paths.size(), 2u);
  FrameInput drop;
  drop.dropped_files = {"/tmp/a b.txt", "/tmp/c"};
  // Input belongs to its frame, so the hover from the frame before is gone without being cleared.
  ui.begin_frame(drop);
  EXPECT_FALSE(ui.input().file_hover);
  EXPECT_EQ(ui.input().dropped_files, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/c"}));
}

TEST(UriList, OnlyLocalFilesWithEscapesDecoded) {
  using Paths = std::vector<std::string>;
  struct Case {
    std::string_view list;
    Paths paths;
  } cases[] = {
      {"file:///tmp/a%20b.txt\r\nfile:///tmp/c%231.txt\r\n", {"/tmp/a b.txt", "/tmp/c#1.txt"}},
      {"file:///x\nfile:///y", {"/x", "/y"}},                         // bare LF, no final line end
      {"# a comment\r\n\r\nfile:///x\r\n", {"/x"}},
      {"file://localhost/x\r\nFILE://LOCALHOST/y\r\n", {"/x", "/y"}},
      {"file://otherhost/x\r\nfile://box/y\r\n", {"/y"}},           // "box" is the local host here
      {"http://example.com/x\r\nfile:relative\r\nfile://\r\n", {}},
      {"file:/single-slash\r\n", {"/single-slash"}},
      {"file:///nul%00byte\r\nfile:///ok\r\n", {"/ok"}},            // a NUL never reaches a path
      {"file:///%zz%4\r\n", {"/%zz%4"}},                             // broken escapes stay as they are
      {"file:///%C3%A9t%C3%A9\r\n", {"/\xC3\xA9t\xC3\xA9"}},
      {"file:///q?x=1#frag\r\n", {"/q"}},
      {"  file:///spaced  \r\n", {"/spaced"}},
  };
  // The second argument is the name of the local host. A URI counts as local when its host is
  // empty, is localhost in either case of letters, or is that name; other hosts are skipped
  // without affecting the lines around them.
  for (const auto& c : cases) EXPECT_EQ(parse_file_uri_list(c.list, "box"), c.paths) << c.list;

  std::string many;
  for (std::size_t i = 0; i < kMaxUriListPaths + 10; ++i) many += "file:///f\n";
  // A list that is too long is cut at the limit and not refused as a whole.
  EXPECT_EQ(parse_file_uri_list(many).size(), kMaxUriListPaths);
}

TEST(UriList, PathsMakeUrisThatReadBackUnchanged) {
  for (std::string path : {"/tmp/a b.txt", "/c#1.txt", "/100%/x?y", "/\xC3\xA9\n\x01", "/plain-_.~/z"}) {
    std::string uri = file_uri_for_path(path);
    EXPECT_TRUE(uri.starts_with("file:///")) << uri;
    // These characters would break the way back through the parser: a newline ends the entry, and
    // # or ? cuts the path short. They have to be percent-encoded.
    EXPECT_EQ(uri.find_first_of(" #?\n"), std::string::npos) << uri;
    EXPECT_EQ(parse_file_uri_list(uri + "\r\n"), std::vector<std::string>{path}) << uri;
  }
}

TEST(CursorPictures, HandsAreDistinctOutlinedAndScaleWithTheScreen) {
  for (float scale : {1.0f, 2.0f, 0.0f, 100.0f, std::nanf("")}) {
    for (bool closed : {false, true}) {
      CursorPicture p = hand_cursor_picture(closed, scale);
      // NaN has to be caught before the clamp, since std::clamp gives it back unchanged. A scale
      // of 0 is raised to 1, and 100 is lowered to 4, which makes the picture 96 pixels wide.
      const float expected = std::isfinite(scale) ? std::clamp(scale, 1.0f, 4.0f) : 1.0f;
      ASSERT_EQ(p.image.width, static_cast<std::uint32_t>(std::lround(24 * expected)));
      ASSERT_EQ(p.image.pixels.size(), std::size_t{p.image.width} * p.image.height * 4);
      EXPECT_LT(p.hot_x, p.image.width);
      EXPECT_LT(p.hot_y, p.image.height);
      int white = 0, black = 0;
      for (std::size_t i = 0; i < p.image.pixels.size(); i += 4) {
        // Only fully opaque pixels are counted, so blended edges count neither as fill nor as
        // outline. The red byte alone then stands for white or black.
        if (p.image.pixels[i + 3] != 255) continue;
        if (p.image.pixels[i] == 255) ++white;
        if (p.image.pixels[i] == 0) ++black;
      }
      EXPECT_GT(white, 0);
      EXPECT_GT(black, 0);
      // The corners stay clear.
      EXPECT_EQ(p.image.pixels[3], 0);
      // The last byte is the alpha of the bottom right pixel, just as index 3 is that of the top
      // left one.
      EXPECT_EQ(p.image.pixels[p.image.pixels.size() - 1], 0);
    }
  }
  EXPECT_NE(hand_cursor_picture(false, 1).image.pixels, hand_cursor_picture(true, 1).image.pixels);
}

}  // namespace
}  // namespace quobra::toolkit
