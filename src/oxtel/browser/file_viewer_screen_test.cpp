// The file viewer dialog on the recording toolkit: the empty file in both
// views, the counter, the tool bar's states, the copy, and rows laid out only
// where they show.

#include <algorithm>

#include <gtest/gtest.h>

#include "oxtel/browser/file_viewer_screen.h"
#include "settings/test_environment.h"
#include "toolkit/recording_toolkit.h"
#include "window_kit/window_fonts.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;

class FileViewerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("QUOBRA_GUI_SETTINGS", folder.path() / "settings.txt");
    ASSERT_TRUE(install_window_fonts(ctx.font_set()));
  }

  static std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

  std::vector<PaintCall> draw(ViewerState& state, toolkit::FrameInput input = {}, bool job = false) {
    ctx.begin_frame(input);
    toolkit::RecordingPainter painter;
    actions.clear();
    closed = show_file_viewer(ctx, painter, screen, state, false, job, memory, actions);
    return painter.calls();
  }

  void click(ViewerState& state, toolkit::Vec2 at, bool job = false) {
    toolkit::FrameInput hover;
    hover.pointer.position = at;
    draw(state, hover, job);
    toolkit::FrameInput press = hover;
    press.pointer.primary_click = true;
    draw(state, press, job);
  }

  static bool has_text(const std::vector<PaintCall>& calls, std::string_view text) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const PaintCall& c) { return c.kind == PaintKind::Text && c.text == text; });
  }

  testing_support::TempFolder folder;
  testing_support::ScopedEnv env;
  toolkit::RecordingContext ctx;
  ViewerWindowMemory memory;
  std::vector<BrowserAction> actions;
  bool closed = false;
  const toolkit::Rect screen{{0, 0}, {1118, 718}};
};

TEST_F(FileViewerScreenTest, AnEmptyFileIsOneLineAndAnEmptyHexView) {
  ViewerState state = open_viewer("docs/empty.txt", {}, 0, false, 3, nullptr);
  auto calls = draw(state);
  EXPECT_TRUE(has_text(calls, "empty.txt"));
  EXPECT_TRUE(has_text(calls, "1"));  // one empty line, numbered
  EXPECT_FALSE(has_text(calls, "This file is empty."));
  toggle_hex(state);
  calls = draw(state);
  EXPECT_TRUE(has_text(calls, "This file is empty."));
}

TEST_F(FileViewerScreenTest, CounterNotFoundAndBinarySubtitle) {
  ViewerState state = open_viewer("a.txt", bytes("abcabc"), 6, false, 1, nullptr);
  state.find_text = "ABC";
  auto calls = draw(state);
  EXPECT_TRUE(has_text(calls, "1 / 2"));
  state.find_text = "zz";
  calls = draw(state);
  EXPECT_TRUE(has_text(calls, "not found"));

  ViewerState binary = open_viewer("b.bin", bytes(std::string("\x00\x01\x02", 3)), 3, true, 1, nullptr);
  calls = draw(binary);
  EXPECT_TRUE(has_text(calls, "3 B  \xC2\xB7  showing the first 3 B  \xC2\xB7  binary file"));
  EXPECT_TRUE(has_text(calls, "00000000"));
}

TEST_F(FileViewerScreenTest, LaysOutOnlyTheRowsThatShow) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "row " + std::to_string(i) + "\n";
  ViewerState state = open_viewer("big.txt", bytes(text), text.size(), false, 1, nullptr);
  const auto calls = draw(state);
  const auto texts = std::count_if(calls.begin(), calls.end(), [](const PaintCall& c) { return c.kind == PaintKind::Text; });
  EXPECT_LT(texts, 120);
  EXPECT_TRUE(has_text(calls, "row 0"));
  EXPECT_FALSE(has_text(calls, "row 500"));
}

TEST_F(FileViewerScreenTest, AOneLineTextOfTenMegabytesIsLaidOutOnlyWhereItShows) {
  // Counting numbers: one byte a character, and no slice of the line is
  // found anywhere but in its own place.
  std::string text;
  text.reserve(10'000'100);
  for (int i = 0; text.size() < 10'000'000; ++i) text += std::to_string(i) + ' ';
  ViewerState state = open_viewer("one-line.txt", bytes(text), text.size(), false, 1, nullptr);
  std::size_t longest = 0;
  auto longest_text = [&](const std::vector<PaintCall>& calls) {
    for (const PaintCall& c : calls)
      if (c.kind == PaintKind::Text) longest = std::max(longest, c.text.size());
  };
  longest_text(draw(state));
  EXPECT_TRUE(has_text(draw(state), text.substr(0, longest)));  // the start of the line, as a slice
  EXPECT_LT(longest, 1000u);
  // Scrolled far to the right (the offset is kept), the slice there shows.
  memory.horizontal_offset = 1e9f;
  draw(state);
  EXPECT_GT(memory.horizontal_offset, 1e6f);  // the whole width counts
  const auto calls = draw(state);
  longest = 0;
  longest_text(calls);
  EXPECT_LT(longest, 1000u);
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const PaintCall& c) {
    return c.kind == PaintKind::Text && c.text.size() > 50 && text.find(c.text) > 9'900'000;
  }));
}

TEST_F(FileViewerScreenTest, NotepadIsOfferedOnlyWithoutAJob) {
  ViewerState state = open_viewer("a.txt", bytes("text"), 4, false, 9, nullptr);
  draw(state);
  // Find "Open in Notepad" where the tool bar put it.
  toolkit::Rect notepad;
  for (const PaintCall& c : draw(state))
    if (c.kind == PaintKind::Text && c.text == "Open in Notepad") notepad = c.rect;
  ASSERT_FALSE(notepad.is_empty());
  click(state, notepad.centre(), true);
  EXPECT_TRUE(actions.empty());
  click(state, notepad.centre(), false);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(std::get<OpenInNotepadAction>(actions[0]).node, 9u);
}

}  // namespace
}  // namespace quobra
