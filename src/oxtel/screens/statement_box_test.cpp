// The statement box on the recording toolkit: the licence box's height
// limit, a long statement scrolling inside its box, and nothing of a half
// hidden box painting outside what its form shows.
#include "oxtel/screens/statement_box.h"

#include <gtest/gtest.h>

#include <string>

#include "oxtel/kit/kit_fixture_for_tests.h"
#include "skin/skin_registry.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;

class StatementBox : public testing_support::KitTest {
 protected:
  const PaintCall* statement_call() const {
    for (const PaintCall& c : painter.calls())
      if (c.kind == PaintKind::Text && c.font == toolkit::FontId{"ui-light", 12.5f}) return &c;
    return nullptr;
  }
};

// Ten lines of text per kilobyte, more or less; 65,536 bytes in all.
std::string long_statement() {
  std::string text;
  while (text.size() < 65536) text += "Every user of these files agrees to the terms below, line by line. ";
  text.resize(65536);
  return text;
}

TEST_F(StatementBox, TheLicenceBoxIsAsTallAsItsTextUpTo110Points) {
  const float width = 380;
  const std::string short_text = "Use it kindly.";
  const float one_line = measure_statement_text(ctx(), short_text, width - toolkit::kScrollBarWidth);
  ASSERT_GT(one_line, 0);
  EXPECT_FLOAT_EQ(eula_box_height(ctx(), short_text, width), one_line);
  EXPECT_FLOAT_EQ(eula_box_height(ctx(), long_statement(), width), kEulaBoxMaxHeight);
  EXPECT_FLOAT_EQ(eula_box_height(ctx(), "", width), 0);
}

TEST_F(StatementBox, ALongStatementScrollsInsideItsBoxInTheStatementLook) {
  const Rect area{{40, 100}, {400, 300}};
  const std::string text = long_statement();
  ctx().begin_frame(away());
  statement_scroll(ctx(), painter, area, text);
  ctx().scroll_to("statement-scroll", 500);
  painter.clear();
  ctx().begin_frame(away());
  statement_scroll(ctx(), painter, area, text);

  const PaintCall* call = statement_call();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->text, text);
  EXPECT_EQ(call->colour, toolkit_colour(skin::current_palette().fg));
  EXPECT_FLOAT_EQ(call->rect.min.y, area.min.y - 500);
  EXPECT_FLOAT_EQ(call->rect.min.x, area.min.x);
  EXPECT_GT(call->rect.height(), 20 * area.height());  // the whole statement is there to scroll through
  // Drawn inside the box only, short of the bar at its right edge.
  EXPECT_TRUE(area.contains(call->clip.min) && call->clip.max.x <= area.max.x - toolkit::kScrollBarWidth &&
              call->clip.max.y <= area.max.y);
  EXPECT_EQ(ctx().scroll_offset("statement-scroll"), 500.0f);
}

TEST_F(StatementBox, AShortStatementDoesNotScroll) {
  const Rect area{{40, 100}, {400, 300}};
  ctx().begin_frame(away());
  statement_scroll(ctx(), painter, area, "Read me.");
  ctx().scroll_to("statement-scroll", 500);
  painter.clear();
  ctx().begin_frame(away());
  statement_scroll(ctx(), painter, area, "Read me.");
  const PaintCall* call = statement_call();
  ASSERT_NE(call, nullptr);
  EXPECT_FLOAT_EQ(call->rect.min.y, area.min.y);
}

TEST_F(StatementBox, AHalfHiddenLicenceBoxPaintsOnlyWhereItsFormShowsIt) {
  const Rect area{{20, 80}, {400, 80 + kEulaBoxMaxHeight}};
  const Rect form_view{{0, 130}, {500, 600}};  // the form has scrolled the box's top out of view
  ctx().begin_frame(away());
  eula_box(ctx(), painter, area, form_view, long_statement());
  ASSERT_NE(statement_call(), nullptr);
  for (const PaintCall& c : painter.calls()) {
    EXPECT_GE(c.clip.min.y, form_view.min.y);
    EXPECT_LE(c.clip.max.y, area.max.y);
  }
  // Wholly out of view: nothing at all.
  painter.clear();
  ctx().begin_frame(away());
  eula_box(ctx(), painter, area, Rect{{0, 300}, {500, 600}}, long_statement());
  EXPECT_TRUE(painter.calls().empty());
}

}  // namespace
}  // namespace quobra
