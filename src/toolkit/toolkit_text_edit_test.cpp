// The text edit on the recording context: keys in the order they came,
// clipboard and word moves, line breaks kept exactly, wrapping and
// scrolling, clipping to the form, the skin's strokes, shaped lines while
// the edit is not being edited, masking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "toolkit/text_boundaries.h"
#include "toolkit/text_edit_layout.h"
#include "util/secret_string.h"

namespace quobra::toolkit {
namespace {

constexpr Rect kField{{20, 20}, {320, 56}};
constexpr Rect kArea{{20, 100}, {320, 220}};

// One step of a frame's input: typed text or a key press.
struct Press {
  Key key;
  Modifiers mods{};
};
using Step = std::variant<std::string, Press>;

Press ctrl(Key k) { return {k, {.ctrl = true}}; }
Press shift(Key k) { return {k, {.shift = true}}; }
Press ctrl_shift(Key k) { return {k, {.ctrl = true, .shift = true}}; }

FrameInput script(const std::vector<Step>& steps) {
  FrameInput in;
  for (const Step& s : steps) {
    if (const auto* text = std::get_if<std::string>(&s)) {
      in.typed_text += *text;
    } else {
      const Press& p = std::get<Press>(s);
      in.keys.push_back({p.key, p.mods, false, static_cast<std::uint32_t>(in.typed_text.size())});
    }
  }
  return in;
}

class TextEditTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(load_system_fonts_for_tests(ctx.font_set())); }

  TextEditResponse show(const FrameInput& input = {}) {
    ctx.begin_frame(input);
    options.multiline = multiline;
    return ctx.text_edit("field", multiline ? kArea : kField, text, options);
  }
  // Focus as the program gives it (the whole text selected), drawn once.
  void focus_by_program() {
    show();
    ctx.request_focus("field");
    show();
  }
  // A click at the end of the text: the caret goes there.
  void click_at_end() {
    show();
    FrameInput click;
    const Rect r = multiline ? kArea : kField;
    click.pointer.position = Vec2{r.max.x - 20, r.max.y - 4};
    click.pointer.primary_pressed = click.pointer.primary_down = true;
    show(click);
    FrameInput up;
    up.pointer.position = click.pointer.position;
    up.pointer.primary_click = true;
    show(up);
  }
  std::vector<PaintCall> calls(PaintKind kind) const {
    std::vector<PaintCall> out;
    for (const auto& c : ctx.edit_painter().calls())
      if (c.kind == kind) out.push_back(c);
    return out;
  }

  RecordingContext ctx;
  std::string text;
  bool multiline = false;
  TextEditOptions options;
};

TEST_F(TextEditTest, KeysAndTypingApplyInTheOrderTheyCame) {
  struct Case {
    const char* name;
    std::string start;
    bool multiline;
    bool program_focus;  // else a click at the end
    std::vector<Step> steps;
    std::string expected;
  } cases[] = {
      {"program focus: typing replaces the proposal", "/home/u/Documents", false, true, {"new"}, "new"},
      {"Ctrl+A then typing replaces", "/home/u/Documents", false, false, {ctrl(Key::A), "/tmp/x"}, "/tmp/x"},
      {"Home then typing", "abc", false, false, {Press{Key::Home}, "X"}, "Xabc"},
      {"End after Home", "abc", false, false, {Press{Key::Home}, Press{Key::End}, "!"}, "abc!"},
      {"Shift+Left twice selects two", "abcd", false, false, {shift(Key::Left), shift(Key::Left), "Z"}, "abZ"},
      {"Ctrl+Shift+Left selects a word", "one two", false, false, {ctrl_shift(Key::Left), "2"}, "one 2"},
      {"Ctrl+Left lands on the word start", "one two", false, false, {ctrl(Key::Left), "X"}, "one Xtwo"},
      {"Ctrl+Right lands on the word end", "one two", false, false, {Press{Key::Home}, ctrl(Key::Right), "!"},
       "one! two"},
      {"path separators end words", "/a/bc", false, false, {ctrl(Key::Backspace)}, "/a/"},
      {"Backspace between typed text", "", false, false, {"ab", Press{Key::Backspace}, "c"}, "ac"},
      {"a Cyrillic character goes whole", "Привет", false, false, {Press{Key::Backspace}}, "Приве"},
      {"Delete at the caret", "abc", false, false, {Press{Key::Home}, Press{Key::Delete}}, "bc"},
      {"Left over a selection goes to its start", "abc", false, false,
       {shift(Key::Left), shift(Key::Left), Press{Key::Left}, "X"}, "aXbc"},
      {"one-line edits drop what comes after Enter", "ab", false, false, {"c", Press{Key::Enter}, "d"}, "abc"},
      {"Return inserts a break", "ab", true, false, {Press{Key::Left}, Press{Key::Enter}}, "a\nb"},
      {"CR LF goes as one break", "a\r\nb", true, false, {Press{Key::Backspace}, Press{Key::Backspace}}, "a"},
      {"Up keeps the column", "abc\nxyz", true, false, {Press{Key::Up}, "!"}, "abc!\nxyz"},
      {"Home goes to the start of the line", "abc\nxyz", true, false, {Press{Key::Home}, "!"}, "abc\n!xyz"},
      {"Ctrl+Home goes to the start", "abc\nxyz", true, false, {ctrl(Key::Home), "!"}, "!abc\nxyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx.clear_focus();
    show();  // drops the last case's edit state
    ctx.begin_frame(FrameInput{});
    ctx.begin_frame(FrameInput{});
    text = c.start;
    multiline = c.multiline;
    if (c.program_focus) focus_by_program();
    else click_at_end();
    show(script(c.steps));
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(TextEditTest, UndoRedoAndTheClipboard) {
  text = "abc";
  click_at_end();
  show(script({"d"}));
  show(script({"e"}));
  EXPECT_EQ(text, "abcde");
  show(script({ctrl(Key::Z)}));
  EXPECT_EQ(text, "abcd");
  show(script({ctrl(Key::Y)}));
  EXPECT_EQ(text, "abcde");

  show(script({ctrl(Key::A), ctrl(Key::X)}));
  EXPECT_EQ(text, "");
  EXPECT_EQ(ctx.clipboard_text(), "abcde");
  show(script({ctrl(Key::V), ctrl(Key::V)}));
  EXPECT_EQ(text, "abcdeabcde");
  show(script({shift(Key::Home), ctrl(Key::C), Press{Key::End}, ctrl(Key::V)}));
  EXPECT_EQ(text, "abcdeabcdeabcdeabcde");

  // A one-line field turns pasted breaks into spaces; a multi-line one keeps
  // them as LF.
  ctx.set_clipboard_text("x\r\ny\tz");
  show(script({ctrl(Key::A), ctrl(Key::V)}));
  EXPECT_EQ(text, "x y z");
}

TEST_F(TextEditTest, MultiLinePasteKeepsBreaksAsLineFeeds) {
  multiline = true;
  text = "";
  click_at_end();
  ctx.set_clipboard_text("one\r\ntwo\rthree\n");
  show(script({ctrl(Key::V)}));
  EXPECT_EQ(text, "one\ntwo\nthree\n");
}

TEST_F(TextEditTest, StoredCrLfIsShownAsPlainBreaksAndKeptUnlessEdited) {
  multiline = true;
  const std::string stored = "First paragraph.\r\n\r\nSecond paragraph.";
  text = stored;
  click_at_end();
  show(script({Press{Key::Up}, Press{Key::Up}, Press{Key::Down}}));
  EXPECT_EQ(text, stored);
  std::vector<std::string> shown;
  for (const auto& c : calls(PaintKind::Text)) shown.push_back(c.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"First paragraph.", "Second paragraph."}));
  // Editing the second paragraph leaves the breaks before it alone.
  show(script({ctrl(Key::End), " Edited."}));
  EXPECT_EQ(text, "First paragraph.\r\n\r\nSecond paragraph. Edited.");
}

TEST_F(TextEditTest, LongLinesWrapAndTheCaretStaysInView) {
  multiline = true;
  click_at_end();
  std::string typed;
  for (int i = 0; i < 60; ++i) typed += "word" + std::to_string(i) + " ";
  show(script({typed}));
  EXPECT_EQ(text, typed);
  const auto lines = calls(PaintKind::Text);
  ASSERT_GT(lines.size(), 3u);
  for (const auto& c : lines) EXPECT_LE(c.rect.max.x, kArea.max.x - kScrollBarWidth + 1) << c.text;
  // The caret is drawn inside the area, so the area scrolled down to it.
  show();
  ASSERT_GT(*ctx.scroll_offset("field#text-scroll"), 0);
  const auto carets = calls(PaintKind::Segment);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_GE(carets[0].points[0].y, kArea.min.y);
  EXPECT_LE(carets[0].points[1].y, kArea.max.y + 0.01f);
}

TEST_F(TextEditTest, AWordWiderThanTheFieldIsCutBetweenCharacters) {
  const std::string path(200, 'x');
  auto layout = layout_edit_text(path, false, 100, 1, [&](std::string_view line) {
    return ctx.font_set().layout_line(line, {"ui-light", 13}, 1);
  });
  ASSERT_GT(layout.lines.size(), 3u);
  std::size_t chars = 0;
  for (const auto& line : layout.lines) {
    EXPECT_LE(line.width, 100.5f);
    chars += line.end_char - line.first_char;
  }
  EXPECT_EQ(chars, path.size());
}

TEST_F(TextEditTest, AFieldIsClippedToItsFormAndTakesNoClickOutsideIt) {
  text = "clipped";
  show();
  ctx.begin_frame(FrameInput{});
  // The form shows only the lower half of the field.
  ctx.begin_frame(FrameInput{});
  RecordingPainter& painter = const_cast<RecordingPainter&>(ctx.edit_painter());
  auto frame = [&](const FrameInput& in) {
    ctx.begin_frame(in);
    ClipScope form(painter, {{0, 38}, {400, 400}});
    return ctx.text_edit("field", kField, text, options);
  };
  frame({});
  for (const auto& c : calls(PaintKind::Text)) EXPECT_GE(c.clip.min.y, 38);
  FrameInput press;
  press.pointer.position = Vec2{100, 25};  // on the field, above the form's edge (a caption)
  press.pointer.primary_pressed = press.pointer.primary_down = true;
  frame(press);
  EXPECT_FALSE(frame({}).has_focus);
  press.pointer.position = Vec2{100, 50};
  frame(press);
  EXPECT_TRUE(frame({}).has_focus);
}

TEST_F(TextEditTest, TheCaretAndTheSelectionTakeTheSkinsStrokes) {
  Visuals v = stock_light_visuals();
  v.text_cursor = {1.5f, {10, 20, 30, 255}};
  v.selection_fill = {16, 85, 140, 140};
  ctx.set_visuals(v);
  text = "select me";
  focus_by_program();
  show();
  const auto carets = calls(PaintKind::Segment);
  ASSERT_EQ(carets.size(), 1u);
  EXPECT_EQ(carets[0].stroke, v.text_cursor);
  const auto fills = calls(PaintKind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 1u);  // no frame of its own, one selection
  EXPECT_EQ(fills[0].colour, v.selection_fill);
}

TEST_F(TextEditTest, ShapedScriptsShowShapedWhileNotEdited) {
  text = "مجلد الصور";
  show();
  show();
  EXPECT_EQ(calls(PaintKind::Image).size(), 1u);
  EXPECT_TRUE(calls(PaintKind::Text).empty());
  ASSERT_FALSE(ctx.uploads().empty());
  const auto uploads = ctx.uploads().size();
  show();
  EXPECT_EQ(ctx.uploads().size(), uploads);  // shaped once, kept while shown

  // Being edited, the characters are drawn one by one in the toolkit's faces.
  focus_by_program();
  show();
  EXPECT_TRUE(calls(PaintKind::Image).empty());
  ASSERT_EQ(calls(PaintKind::Text).size(), 1u);
}

TEST_F(TextEditTest, APathReadsLeftToRightWithItsShapedWordsShapedInPlace) {
  // A line whose first letter is Latin keeps its order; each stretch of a
  // shaped script (spaces between its words included) is one picture, in its
  // place; Han, which the shaper's faces lack, is drawn as itself.
  struct Case {
    const char* text;
    std::vector<std::string> plain;  // the plain pieces, in order
    std::size_t pictures;
  } cases[] = {
      {"/tmp/照片 2024/مجلد", {"/tmp/照片 2024/"}, 1},
      {"/home/مجلد الصور/हिन्दी", {"/home/", "/"}, 2},
      {"a/مجلد/b", {"a/", "/b"}, 1},
  };
  for (const Case& c : cases) {
    text = c.text;
    show();
    show();
    const auto texts = calls(PaintKind::Text);
    const auto images = calls(PaintKind::Image);
    ASSERT_EQ(texts.size(), c.plain.size()) << c.text;
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].text, c.plain[i]) << c.text;
    ASSERT_EQ(images.size(), c.pictures) << c.text;
    // Left to right in the text's order: the first picture after the first plain piece.
    EXPECT_GE(images[0].rect.min.x, texts[0].rect.max.x - 3) << c.text;
    if (texts.size() > 1) {
      EXPECT_GE(texts[1].rect.min.x, images[0].rect.max.x - 4) << c.text;
    }
  }

  // Being edited, every character is drawn by itself again.
  focus_by_program();
  show();
  EXPECT_TRUE(calls(PaintKind::Image).empty());
  ASSERT_EQ(calls(PaintKind::Text).size(), 1u);
}

TEST_F(TextEditTest, EveryScriptOfAFileNameIsLaidOutAsItself) {
  // Cyrillic, Greek, Han and Latin come from the faces of the family.
  text = "Привет/Ελλάδα/照片 2024";
  show();
  show();
  const auto texts = calls(PaintKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, text);
  auto layout = ctx.layout_line(text, options.font, 0);
  for (const auto& g : layout->glyphs) EXPECT_NE(g.glyph, 0u);
}

TEST_F(TextEditTest, AMaskedEditShowsBulletsAndGivesNothingToTheClipboard) {
  options.masked = true;
  text = "";
  click_at_end();
  ctx.set_clipboard_text("before");
  show(script({"pässwörd", ctrl(Key::A), ctrl(Key::C), ctrl(Key::X)}));
  EXPECT_EQ(text, "pässwörd");
  EXPECT_EQ(ctx.clipboard_text(), "before");
  show(script({Press{Key::End}}));
  const auto texts = calls(PaintKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "••••••••");
}

TEST_F(TextEditTest, InputPastTheLimitIsCutAtACharacterBoundary) {
  options.max_bytes = 4;
  click_at_end();
  show(script({"ab\xC3\xA9\xC3\xA9"}));
  EXPECT_EQ(text, "ab\xC3\xA9");
}

TEST_F(TextEditTest, FocusEndsOnEnterEscapeAndAPressElsewhere) {
  text = "x";
  click_at_end();
  auto r = show(script({Press{Key::Enter}}));
  EXPECT_TRUE(r.submitted);
  EXPECT_TRUE(r.focus_lost);
  click_at_end();
  r = show(script({Press{Key::Escape}}));
  EXPECT_FALSE(r.submitted);
  EXPECT_TRUE(r.focus_lost);
  click_at_end();
  FrameInput press;
  press.pointer.position = Vec2{500, 500};
  press.pointer.primary_pressed = press.pointer.primary_down = true;
  EXPECT_TRUE(show(press).focus_lost);
  // Keys the focused edit keeps never reach the screens.
  click_at_end();
  ctx.begin_frame(script({"a", Press{Key::A}, Press{Key::Enter}, Press{Key::Tab}}));
  EXPECT_EQ(ctx.key_presses(), (std::vector<KeyPress>{{Key::Tab, {}, false, 1}}));
}

TEST(TextBoundaries, EveryOffsetMapsToABoundaryThatWalkingForwardReaches) {
  const std::string samples[] = {"a\r\nb", "\xC3\xA9\xA9z", "\xE0\x80", "\xF0\x9F\x98\x80!", "مجلد", "\r\r\n\n"};
  for (const std::string& s : samples) {
    std::vector<std::size_t> forward{0};
    for (std::size_t p = 0; p < s.size();) forward.push_back(p = next_char(s, p));
    for (std::size_t p = 0; p <= s.size(); ++p) {
      const std::size_t b = char_boundary_at_or_before(s, p);
      EXPECT_TRUE(std::find(forward.begin(), forward.end(), b) != forward.end()) << s << " at " << p;
      EXPECT_LE(b, p);
    }
  }
}

}  // namespace
}  // namespace quobra::toolkit
