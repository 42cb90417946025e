/*
 * Checks the painted widgets against a recording context and painter, reading back the paint calls
 * and returned values instead of pixels. The fixture isolates settings and skin from the user's
 * environment and loads system fonts, because the label and wrapping tests depend on real text
 * widths.
 */
#include "gui/painted_widgets.h"

#include <gtest/gtest.h>

#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"

namespace quobra {
namespace {

using toolkit::PaintKind;

class PaintedWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    // A skin named in the environment could change the palette, and with it the glow the tests
    // count.
    env_.unset("QUOBRA_GUI_SKIN");
    SOUNDS_ENABLED = 0;
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx.font_set()));
  }
  std::vector<toolkit::PaintCall> texts() const {
    std::vector<toolkit::PaintCall> found;
    for (const auto& call : painter.calls())
      if (call.kind == PaintKind::Text) found.push_back(call);
    return found;
  }
  testing_support::TempFolder folder_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
};

TEST_F(PaintedWidgets, GlowLabelsShrinkToTheirWidthButNotBelowSevenPoints) {
  struct Case {
    std::string text;
    float size;
    bool shrinks;
  } cases[] = {{"TITLE", 11, false}, {std::string(60, 'W'), 21, true}, {std::string(2000, 'W'), 21, true}};
  for (const auto& c : cases) {
    painter.clear();
    toolkit::Rect r = paint_glow_label(ctx, painter, c.text, {"ui", c.size}, {255, 255, 255, 255}, 250, 100, 1,
                                       {0, 0, 0, 0});
    auto drawn = texts();
    ASSERT_EQ(drawn.size(), 1u) << "no glow colour, no glow copies";
    if (!c.shrinks) {
      EXPECT_EQ(drawn[0].font.size, c.size);
      continue;
    }
    EXPECT_LT(drawn[0].font.size, c.size);
    EXPECT_GE(drawn[0].font.size, 7);
    // At exactly 7 points the floor may have stopped the shrinking, so the width is checked only
    // above it.
    if (drawn[0].font.size > 7) {
      EXPECT_NEAR(r.width(), 420, 2) << c.text.size();
    }
    EXPECT_NEAR(r.centre().x, 250, 0.01);
  }
}

// Two rings of twelve copies plus the label itself make 25 text calls.
TEST_F(PaintedWidgets, GlowCopiesFollowTheGlowColour) {
  paint_glow_label(ctx, painter, "TITLE", {"ui", 11}, {255, 255, 255, 255}, 100, 100, 3, {0, 0, 0, 200});
  EXPECT_EQ(texts().size(), 25u) << "black glows keep their strength: 24 copies and the label";
}

TEST_F(PaintedWidgets, CloseButtonsAnswerEscapeWhereverThePointerIs) {
  toolkit::FrameInput input;
  input.keys.push_back({toolkit::Key::Escape, {}, false});
  ctx.begin_frame(input);
  EXPECT_TRUE(paint_close_button(ctx, painter, "a-x", 0, 400));
  EXPECT_TRUE(paint_close_button(ctx, painter, "b-x", 200, 100));
  // A new frame without input ends the Escape press, so the same button no longer answers.
  ctx.begin_frame(toolkit::FrameInput{});
  EXPECT_FALSE(paint_close_button(ctx, painter, "a-x", 0, 400));
}

// Two spaces collapse into one when both words fit, a width of 1 puts each word on its own line,
// and spaces alone give no line.
TEST_F(PaintedWidgets, ShapedParagraphsWrapAtSpacesAndKeepAWideWordWhole) {
  const std::string word = "اختبار";
  EXPECT_EQ(wrap_shaped_text(word + "  " + word, 12, 1000), std::vector<std::string>{word + " " + word});
  EXPECT_EQ(wrap_shaped_text(word + " " + word, 12, 1), (std::vector<std::string>{word, word}));
  EXPECT_TRUE(wrap_shaped_text("   ", 12, 100).empty());
  const float h = paint_paragraph(ctx, painter, word, {255, 255, 255, 255}, 0, 0, 1, 10);
  EXPECT_FLOAT_EQ(h, 16) << "one line of 1.6 × the size, overflowing the width";
}

}  // namespace
}  // namespace quobra
