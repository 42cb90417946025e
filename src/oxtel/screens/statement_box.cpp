#include "oxtel/screens/statement_box.h"

#include <algorithm>

#include "skin/skin_registry.h"
#include "window_kit/text_block.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

using toolkit::Rect;

namespace {

const toolkit::FontId kStatementFont{"ui-light", 12.5f};
constexpr const char* kEulaBoxId = "eula-box";
constexpr const char* kStatementScrollId = "statement-scroll";

// The text wraps short of the scroll bar whether or not the bar shows, so its
// height does not change with the bar and the box never flickers between two.
float text_width_in(float box_width) { return std::max(0.0f, box_width - toolkit::kScrollBarWidth); }

// The scroll area over the text at area, clipped to visible as well.
void scrolling_text(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, const Rect& area,
                    const Rect& visible, std::string_view text) {
  const float width = text_width_in(area.width());
  const float content = measure_statement_text(ctx, text, width);
  const Rect shown = toolkit::intersect(area, visible);
  if (shown.is_empty()) return;
  toolkit::ClipScope in_view(painter, shown);
  const toolkit::ScrollView scroll = ctx.scroll_area(id, shown, content, painter);
  toolkit::ClipScope in_box(painter, scroll.viewport);
  paint_statement_text(ctx, painter, text, area.min.x, area.min.y - scroll.offset, width);
}

}  // namespace

float measure_statement_text(toolkit::ToolkitContext& ctx, std::string_view text, float width) {
  return measure_text_block(ctx, text, kStatementFont, width);
}

float paint_statement_text(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                           float left, float top, float width) {
  const skin::Palette p = skin::current_palette();
  return paint_text_block(ctx, painter, text, kStatementFont, toolkit_colour(p.fg), left, top, width);
}

float eula_box_height(toolkit::ToolkitContext& ctx, std::string_view text, float width) {
  return std::min(measure_statement_text(ctx, text, text_width_in(width)), kEulaBoxMaxHeight);
}

void eula_box(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& area, const Rect& visible,
              std::string_view text) {
  scrolling_text(ctx, painter, kEulaBoxId, area, visible, text);
}

void statement_scroll(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& area,
                      std::string_view text) {
  scrolling_text(ctx, painter, kStatementScrollId, area, area, text);
}

}  // namespace quobra
