// The file viewer dialog on the recording toolkit: the empty file in both
// views, the counter, the tool bar's states, the copy, and rows laid out only
// where they show.

#include <algorithm>
#include <cmath>
#include <string>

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

// Where the text view sets its rows on this screen: the card is the screen
// less 26 points a side, the text frame 16 inside it, its content 4 more,
// and the scroll rail takes the last 16. The text starts 16 points right of
// the line numbers' right edge.
constexpr float kTextRight = 1118 - 26 - 16 - 4 - 16;

std::string repeated(std::string_view text, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += text;
  return out;
}

// The painted texts that begin like `start`, the row's own start.
std::vector<PaintCall> texts_starting(const std::vector<PaintCall>& calls, std::string_view start) {
  std::vector<PaintCall> out;
  for (const PaintCall& c : calls)
    if (c.kind == PaintKind::Text && c.text.starts_with(start)) out.push_back(c);
  return out;
}

float text_left(const std::vector<PaintCall>& calls) {
  for (const PaintCall& c : calls)
    if (c.kind == PaintKind::Text && c.text == "1") return c.rect.max.x + 16;
  return 0;
}

// Unwrapped, a row shows its start where its direction reads from: a
// right-to-left row at the right edge of the text, however wide it is, a
// row of megabytes too; a left-to-right one at the left.
TEST_F(FileViewerScreenTest, EachRowShowsItsStartOnItsOwnSide) {
  struct Case {
    const char* name;
    std::string line;
    bool right_to_left;
  } cases[] = {
      {"short Arabic", "حزمة ملفات للأرشيف", true},
      {"wide Arabic", "بداية " + repeated("هذه حزمة ملفات للأرشيف تفتح بعد الموافقة ", 1500), true},
      {"wide Hebrew", "התחלה " + repeated("שלום עולם, זו שורה ארוכה בעברית ", 1500), true},
      {"Arabic led mixed", "أول " + repeated("حزمة report.pdf بحجم 3.5 MB و包 文件 مع Пакет ", 1500), true},
      {"Arabic of a megabyte", "بداية " + repeated("حزمة ملفات للأرشيف report.pdf 2024 ", 1 << 20), true},
      {"Latin of a megabyte", "Start " + repeated("the quick brown fox 2024 ", 1 << 20), false},
      {"wide Latin", "Start " + repeated("the quick brown fox ", 1500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewerState state = open_viewer("lines.txt", bytes(c.line + "\n"), c.line.size() + 1, false, 1, nullptr);
    const auto calls = draw(state);
    const auto row = texts_starting(calls, c.line.substr(0, 8));
    ASSERT_EQ(row.size(), 1u);
    EXPECT_LT(row[0].text.size(), 4096u) << "only what shows is laid out";
    const float left = text_left(calls);
    if (c.right_to_left) {
      EXPECT_NEAR(row[0].rect.max.x, kTextRight, 0.5f);
      if (c.line.size() > 1000) EXPECT_LT(row[0].rect.min.x, left) << "the rest runs off to the left";
    } else {
      EXPECT_NEAR(row[0].rect.min.x, left, 0.5f);
    }
    EXPECT_EQ(memory.horizontal_offset, 0);
  }
}

// The wheel moves all rows alike, and each direction has room on its own
// side: tilted left, a right-to-left row shows what it holds further on
// (the left-to-right rows move off to the right) until its end stands 40
// points inside the left edge; tilted right, or Shift with the wheel down,
// the left-to-right rows go on until their end stands 40 points inside the
// right edge, where the right-to-left rows have moved off to the left.
TEST_F(FileViewerScreenTest, TheWheelMovesEveryRowTheWayItGoes) {
  const std::string arabic = "بداية " + repeated("هذه حزمة ملفات للأرشيف تفتح بعد الموافقة ", 2000) + "نهاية";
  const std::string latin = "Start " + repeated("the quick brown fox ", 1000) + "end";
  const std::string text = arabic + "\n" + latin + "\n";
  ViewerState state = open_viewer("lines.txt", bytes(text), text.size(), false, 1, nullptr);
  auto wheel = [&](toolkit::Vec2 delta, bool shift = false) {
    toolkit::FrameInput input;
    input.pointer.position = toolkit::Vec2{500, 400};
    input.pointer.wheel = delta;
    input.modifiers.shift = shift;
    return draw(state, input);
  };
  auto edges = [&](const std::vector<PaintCall>& calls, std::string_view start) {
    const auto row = texts_starting(calls, start);
    return row.size() == 1 ? row[0].rect : toolkit::Rect{};
  };
  const auto start = draw(state);
  const toolkit::Rect arabic_at_start = edges(start, "بداية"), latin_at_start = edges(start, "Start");
  const float left = text_left(start);

  auto calls = wheel({-50, 0});  // a tilt to the left
  EXPECT_FLOAT_EQ(memory.horizontal_offset, -50);
  EXPECT_NEAR(edges(calls, "بداية").max.x, arabic_at_start.max.x + 50, 0.5f);
  EXPECT_NEAR(edges(calls, "Start").min.x, latin_at_start.min.x + 50, 0.5f);
  for (int i = 0; i < 20; ++i) calls = wheel({-1000, 0});
  EXPECT_NEAR(edges(calls, "بداية").min.x, left + 40, 0.5f) << "the Arabic row's end, 40 inside the left edge";
  EXPECT_TRUE(edges(calls, "Start").min.x >= kTextRight || edges(calls, "Start").is_empty());

  calls = wheel({50, 0});  // back to the right
  EXPECT_NEAR(edges(calls, "بداية").min.x, left + 40 - 50, 0.5f);
  for (int i = 0; i < 40; ++i) calls = wheel({0, -1000}, true);  // Shift and the wheel down
  EXPECT_GT(memory.horizontal_offset, 0);
  EXPECT_NEAR(edges(calls, "Start").max.x, kTextRight - 40, 0.5f) << "the Latin row's end, 40 inside the right edge";
  EXPECT_TRUE(edges(calls, "بداية").is_empty() || edges(calls, "بداية").max.x <= left);
}

// A row of a megabyte is laid out piece by piece where it shows, each piece
// at the place its measured neighbours give it: scrolled along the row in
// small steps, every mark of a match moves exactly as far as the view, in
// either direction, the first match standing at the row's start.
TEST_F(FileViewerScreenTest, AMegabyteRowScrollsSmoothlyInEitherDirection) {
  const std::vector<std::string_view> arabic_words = {"ملفات", "للأرشيف", "تفتح", "بعد", "report.pdf", "2024", "שלום"};
  const std::vector<std::string_view> latin_words = {"files", "archive", "opens", "after", "تفتح", "2024", "包"};
  for (bool rtl : {true, false}) {
    SCOPED_TRACE(rtl ? "Arabic" : "Latin");
    const std::string_view needle = rtl ? "حزمة" : "needle";
    // The needle at irregular places, so that a shift of one period shows.
    std::string line(needle);
    std::uint32_t seed = 7;
    while (line.size() < (1u << 20)) {
      seed = seed * 1103515245u + 12345u;
      line += ' ';
      line += (seed >> 16) % 5 == 0 ? needle : (rtl ? arabic_words : latin_words)[(seed >> 8) % 7];
    }
    ViewerState state = open_viewer("one-line.txt", bytes(line), line.size(), false, 1, nullptr);
    state.find_text = std::string(needle);
    memory.horizontal_offset = 0;
    auto marks = [&](float offset) {
      memory.horizontal_offset = offset;
      std::vector<float> xs;
      for (const PaintCall& c : draw(state))
        if (c.kind == PaintKind::FillRoundedRect && c.rect.height() == 17) xs.push_back(c.rect.min.x);
      EXPECT_FLOAT_EQ(memory.horizontal_offset, offset);
      return xs;
    };
    std::vector<float> before = marks(0);
    ASSERT_GT(before.size(), 3u);
    const auto first = std::minmax_element(before.begin(), before.end());
    if (rtl) EXPECT_GT(*first.second, kTextRight - 60) << "the first match stands at the right";
    else EXPECT_LT(*first.first, 130) << "the first match stands at the left";
    const float step = rtl ? -37 : 37;  // the view moves along the row
    std::size_t compared = 0;
    for (int i = 1; i <= 160; ++i) {
      const std::vector<float> after = marks(step * static_cast<float>(i));
      for (float x : before) {
        const float moved = x - step;
        if (moved < 150 || moved > kTextRight - 150) continue;  // clear of the edges
        ++compared;
        EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](float y) { return std::abs(y - moved) < 0.5f; }))
            << "a mark at " << x << " did not move to " << moved << " at step " << i;
      }
      before = after;
    }
    EXPECT_GT(compared, 500u);
  }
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
