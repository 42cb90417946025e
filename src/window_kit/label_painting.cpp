/*
 * Lays out, measures, cuts and paints one-line labels on top of label_layout.h, branching on
 * needs_shaping wherever letter spacing matters. A caller first measures or cuts a text, then lays
 * it out and paints the result. The measuring and layout routines must pick the same branch and
 * font size, or a cut text would not fit when drawn. paint_fitted_text runs the sequence of
 * fitting, placing, painting and releasing in one call.
 */
#include "window_kit/label_painting.h"

#include <algorithm>

namespace quobra {

LabelLayout layout_spaced_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                                toolkit::Rgba8 colour, float letter_spacing) {
  if (!needs_shaping(text)) return PlainLabel{ctx.layout_line(text, font, letter_spacing), colour};
  return layout_label(ctx, text, {font.family, font.size * 1.25f});
}

float measure_spaced_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                           float letter_spacing) {
  if (!needs_shaping(text)) {
    const toolkit::SharedTextLayout layout = ctx.layout_line(text, font, letter_spacing);
    // A null layout counts as zero width.
    return layout ? layout->size.x : 0;
  }
  // The 1.25 must stay equal to the factor in layout_spaced_label, since cut_spaced_label_text
  // relies on this width being the drawn one.
  return measure_label(ctx, text, {font.family, font.size * 1.25f});
}

std::string fit_text_with_ellipsis(std::string_view text, float max_width, const LineMeasure& measure) {
  // Written as a negated >= so that a NaN width also leaves the text whole.
  if (!(max_width >= kLeastCutWidth)) return std::string(text);
  return cut_line_to_width(text, max_width, measure);
}

std::string cut_label_text(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                           float max_width) {
  return fit_text_with_ellipsis(text, max_width, [&](std::string_view t) { return measure_label(ctx, t, font); });
}

std::string cut_spaced_label_text(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                                  float max_width, float letter_spacing) {
  return fit_text_with_ellipsis(text, max_width,
                                [&](std::string_view t) { return measure_spaced_label(ctx, t, font, letter_spacing); });
}

LabelLayout layout_fitted_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                                float max_width) {
  LabelLayout first = layout_label(ctx, text, font);
  const float width = label_size(first).x;
  if (max_width > 0 && max_width < width) {
    // Scales the size by the ratio of widths: 14 points, 200 wide, into 150 gives 10.5; into 100
    // it would give 7, so 8 is used.
    LabelLayout second = layout_label(ctx, text, {font.family, std::max(max_width * font.size / width, 8.0f)});
    release_label_layout(first);
    return second;
  }
  return first;
}

void paint_label_layout(const LabelLayout& layout, toolkit::Painter& painter, toolkit::Rgba8 colour,
                        toolkit::Vec2 top_left) {
  if (const auto* plain = std::get_if<PlainLabel>(&layout)) {
    // The colour passed in is used, not the one stored in the PlainLabel.
    if (plain->layout && !plain->layout->empty()) painter.text(*plain->layout, top_left, colour);
    return;
  }
  const auto& shaped = std::get<SharedShapedText>(layout);
  if (!shaped || !shaped->texture) return;
  painter.image(shaped->texture, toolkit::rect_from_size(top_left, shaped->size), {{0, 0}, {1, 1}}, colour);
}

toolkit::Rect paint_fitted_text(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred,
                                std::string_view text, const toolkit::FontId& font, float x, float y, float max_width,
                                toolkit::Rgba8 colour) {
  LabelLayout layout = layout_fitted_label(ctx, text, font, max_width);
  const toolkit::Vec2 size = label_size(layout);
  const toolkit::Vec2 top_left{centred ? x - size.x / 2 : x, y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  release_label_layout(layout);
  return toolkit::rect_from_size(top_left, size);
}

toolkit::Rect paint_fitted_text_owned(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred,
                                      std::string text, const toolkit::FontId& font, float x, float y, float max_width,
                                      toolkit::Rgba8 colour) {
  // The by-value text lives until this call returns, so the view handed on stays valid throughout
  // the painting.
  return paint_fitted_text(ctx, painter, centred, text, font, x, y, max_width, colour);
}

}  // namespace quobra
