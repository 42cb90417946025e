#include "window_kit/text_block.h"

#include "window_kit/label_layout.h"
#include "window_kit/painted_widgets.h"

namespace quobra {

namespace {

constexpr float kPlainLineHeight = 1.45f;
constexpr float kShapedLineHeight = 1.6f;

}  // namespace

float measure_text_block(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                         float width) {
  if (needs_shaping(text))
    return static_cast<float>(wrapped_shaped_lines(text, font.size, width)->size()) * font.size * kShapedLineHeight;
  return ctx.layout_paragraph(text, font, {width, false, kPlainLineHeight})->size.y;
}

float paint_text_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       const toolkit::FontId& font, toolkit::Rgba8 colour, float left, float top, float width) {
  if (!needs_shaping(text)) {
    auto layout = ctx.layout_paragraph(text, font, {width, false, kPlainLineHeight});
    if (!layout->empty()) painter.text(*layout, {left, top}, colour);
    return layout->size.y;
  }
  const float line_height = kShapedLineHeight * font.size;
  const FontKind kind = font_kind_of(font.family);
  auto lines = wrapped_shaped_lines(text, font.size, width);
  float y = top;
  for (const std::string& line : *lines) {
    SharedShapedText shaped = shape_text_cached(ctx, line, kind, font.size);
    if (shaped && shaped->texture) {
      const toolkit::Vec2 s = shaped->size;
      painter.image(shaped->texture,
                    toolkit::rect_from_size({left + (width - s.x) / 2, y + (line_height - s.y) / 2}, s),
                    {{0, 0}, {1, 1}}, colour);
    }
    y += line_height;
  }
  return static_cast<float>(lines->size()) * line_height;
}

}  // namespace quobra
