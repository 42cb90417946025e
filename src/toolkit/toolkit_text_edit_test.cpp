// The text edit on the recording context: keys in the order they came,
// clipboard and word moves, line breaks kept exactly, wrapping and
// scrolling, clipping to the form, the skin's strokes, one shaped layout
// while edited and at rest with carets by cluster, masking.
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
  auto layout = layout_edit_text(path, false, 100, 1, [&](std::string_view line, std::optional<TextDirection> d) {
    return ctx.font_set().layout_text_line(line, {"ui-light", 13}, 1, {d, 0});
  });
  ASSERT_GT(layout.lines.size(), 3u);
  std::size_t bytes = 0;
  for (const auto& line : layout.lines) {
    EXPECT_LE(line.width, 100.5f);
    bytes += line.to - line.from;
  }
  EXPECT_EQ(bytes, path.size());
}

// A hint longer than its field is cut inside the field, never through a
// letter: after its last whole word that fits, else after a whole cluster,
// with "…" behind it; one that fits is shown whole, and one with no room at
// all is left out. Latin, Arabic, Devanagari and Han alike.
TEST_F(TextEditTest, AHintTooLongForItsFieldIsCutCleanlyInsideIt) {
  enum class Shown { Whole, AtAWord, AtACluster, Nothing };
  struct Case {
    const char* name;
    std::string hint;
    float width;  // the field's; the hint has it less 12 points on each side
    Shown shown;
  } cases[] = {
      {"fits", "Password", 300, Shown::Whole},
      {"Latin", "Search in the whole archive (Ctrl+F)", 190, Shown::AtAWord},
      {"Arabic", "\u0627\u0644\u0628\u062D\u062B \u0641\u064A \u0627\u0644\u0623\u0631\u0634\u064A\u0641 "
                 "\u0628\u0623\u0643\u0645\u0644\u0647 (Ctrl+F)",
       150, Shown::AtAWord},
      {"Hindi", "\u092A\u0942\u0930\u0947 \u0938\u0902\u0917\u094D\u0930\u0939 \u092E\u0947\u0902 "
                "\u0916\u094B\u091C\u0947\u0902 (Ctrl+F)",
       130, Shown::AtAWord},
      {"Han", "\u5728\u6574\u4E2A\u538B\u7F29\u6587\u4EF6\u4E2D\u641C\u7D22\uFF08Ctrl+F\uFF09", 120,
       Shown::AtACluster},
      {"one Devanagari word of conjuncts",
       "\u0938\u094D\u0935\u091A\u093E\u0932\u093F\u0924\u0938\u0902\u0917\u094D\u0930\u0939\u0923"
       "\u092A\u094D\u0930\u0915\u094D\u0930\u093F\u092F\u093E",
       90, Shown::AtACluster},
      {"no room", "Password", 30, Shown::Nothing},
  };
  text.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.hint = c.hint;
    const Rect field{{20, 20}, {20 + c.width, 56}};
    ctx.begin_frame(FrameInput{});
    ctx.text_edit("field", field, text, options);
    const auto texts = calls(PaintKind::Text);
    if (c.shown == Shown::Nothing) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    ASSERT_EQ(texts.size(), 1u);
    const PaintCall& hint = texts[0];
    EXPECT_GE(hint.rect.min.x, field.min.x + 12);
    EXPECT_LE(hint.rect.max.x, field.max.x - 12 + 0.01f) << hint.text;
    if (c.shown == Shown::Whole) {
      EXPECT_EQ(hint.text, c.hint);
      continue;
    }
    ASSERT_TRUE(hint.text.ends_with("\u2026")) << hint.text;
    const std::string head = hint.text.substr(0, hint.text.size() - std::string_view("\u2026").size());
    ASSERT_FALSE(head.empty());
    ASSERT_TRUE(c.hint.starts_with(head)) << hint.text;
    const auto boundaries = grapheme_boundaries(c.hint);
    EXPECT_TRUE(std::ranges::binary_search(boundaries, head.size())) << hint.text;
    EXPECT_FALSE(head.ends_with("\u094D") || head.ends_with(" ")) << hint.text;
    if (c.shown == Shown::AtAWord) EXPECT_EQ(c.hint[head.size()], ' ') << hint.text;
  }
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

EditLayout field_layout(RecordingContext& ctx, std::string_view text, float wrap = 0, bool masked = false) {
  return layout_edit_text(text, masked, wrap, 1, [&](std::string_view line, std::optional<TextDirection> d) {
    return ctx.font_set().layout_text_line(line, {"ui-light", 13}, 1, {d, 0});
  });
}

TEST_F(TextEditTest, AFieldIsDrawnTheSameWhileEditedAsAtRest) {
  for (const char* name : {"Пакет 包 حزمة", "حزمة ملفات", "हिन्दी फ़ाइल", "/tmp/照片 2024/مجلد"}) {
    SCOPED_TRACE(name);
    text = name;
    show();
    show();
    const auto at_rest = calls(PaintKind::Text);
    EXPECT_TRUE(calls(PaintKind::Image).empty());
    click_at_end();
    show();
    const auto edited = calls(PaintKind::Text);
    ASSERT_EQ(at_rest.size(), 1u);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0].text, at_rest[0].text);
    EXPECT_EQ(edited[0].rect.min, at_rest[0].rect.min);
    EXPECT_EQ(edited[0].rect.max, at_rest[0].rect.max);
    ctx.clear_focus();
  }
}

TEST_F(TextEditTest, CaretsStandWhereTheShapedLineHasEachCluster) {
  // Each boundary's caret is the routine's; a right-to-left paragraph starts
  // at the right; a point maps back to a boundary drawn there.
  for (const char* name : {"حزمة ملفات", "Пакет 包 حزمة", "हिन्दी फ़ाइल", "حجم 389.5 MB"}) {
    SCOPED_TRACE(name);
    const std::string t = name;
    const EditLayout layout = field_layout(ctx, t);
    ASSERT_EQ(layout.lines.size(), 1u);
    const TextLine& map = *layout.lines[0].layout->line;
    for (std::size_t b : layout.boundaries) {
      EXPECT_FLOAT_EQ(layout.caret(b).x, map.caret_x(b)) << b;
      // Where two runs meet, two boundaries share an x: either will do.
      EXPECT_NEAR(layout.caret(layout.byte_at(0, layout.caret(b).x)).x, layout.caret(b).x, 0.01) << b;
    }
  }
  const std::string arabic = "حزمة ملفات";
  const EditLayout rtl = field_layout(ctx, arabic);
  EXPECT_GT(rtl.caret(0).x, rtl.caret(arabic.size()).x);
  EXPECT_NEAR(rtl.caret(0).x, rtl.lines[0].width, 0.01);
  // "हि" is one cluster: no caret between the consonant and its vowel sign.
  const EditLayout hindi = field_layout(ctx, "हिन्दी");
  EXPECT_EQ(hindi.next_boundary(0), 6u);
  EXPECT_EQ(hindi.boundary_at_or_before(3), 0u);
  // Masked: one bullet per cluster.
  const EditLayout masked = field_layout(ctx, "हिन्दी", 0, true);
  EXPECT_EQ(masked.lines[0].layout->text, "•••");
}

TEST_F(TextEditTest, ArrowsMoveByClusterAndSwapInARightToLeftParagraph) {
  struct Case {
    const char* text;
    std::vector<Step> keys;
    std::size_t caret;
  } cases[] = {
      {"हिन्दी", {Press{Key::Home}, Press{Key::Right}}, 6},
      {"हिन्दी", {Press{Key::End}, Press{Key::Left}, Press{Key::Left}}, 6},
      {"حزمة", {Press{Key::Home}, Press{Key::Left}}, 2},  // Left goes on in the text
      {"حزمة", {Press{Key::End}, Press{Key::Right}}, 6},
      {"Пакет 包 حزمة", {Press{Key::Home}, Press{Key::Right}, Press{Key::Right}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    text = c.text;
    click_at_end();
    std::vector<Step> keys = c.keys;
    keys.push_back(std::string("|"));
    show(script(keys));
    EXPECT_EQ(text.find('|'), c.caret) << text;
    ctx.clear_focus();
  }
}

TEST_F(TextEditTest, ASelectionOverMixedRunsPaintsEachPieceOnScreen) {
  text = "Пакет 包 حزمة";
  click_at_end();
  // From after "Паке" to the middle of the Arabic word: the Cyrillic end and
  // the right half of the Arabic word, two pieces on screen.
  std::vector<Step> keys{Press{Key::Home}};
  for (int i = 0; i < 4; ++i) keys.push_back(Press{Key::Right});
  for (int i = 0; i < 6; ++i) keys.push_back(shift(Key::Right));
  show(script(keys));
  show();
  const auto fills = calls(PaintKind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 2u);
  const auto texts = calls(PaintKind::Text);
  ASSERT_EQ(texts.size(), 1u);
  // The Arabic piece is the right end of the line.
  EXPECT_NEAR(std::max(fills[0].rect.max.x, fills[1].rect.max.x), texts[0].rect.max.x, 0.6);
}

TEST_F(TextEditTest, RightToLeftParagraphsOfAWrappingEditStandAgainstTheRightEdge) {
  const std::string text2 = "First line\nحزمة ملفات حزمة ملفات حزمة ملفات حزمة ملفات حزمة ملفات حزمة ملفات";
  const EditLayout layout = field_layout(ctx, text2, 200);
  ASSERT_GE(layout.lines.size(), 3u);
  EXPECT_FALSE(layout.lines[0].right_to_left);
  EXPECT_FLOAT_EQ(layout.lines[0].x, 0);
  float widest = 0;
  for (std::size_t n = 1; n < layout.lines.size(); ++n) {
    const VisualLine& line = layout.lines[n];
    EXPECT_TRUE(line.right_to_left);
    EXPECT_NEAR(line.x + line.width, 200, 0.01) << n;
    EXPECT_TRUE(line.layout->line->right_to_left()) << n;
    if (!line.ends_hard_line) widest = std::max(widest, line.width);
  }
  // Wrapped at the full width: the next word would not have fitted.
  EXPECT_GT(widest, 200 - 60);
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
