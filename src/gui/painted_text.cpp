/*
 * Lays out a label, measures it, works out its top left corner from the given point and paints it
 * there. The glowing form paints copies of the same layout around that corner first, so the label
 * itself lies on top.
 */
#include "gui/painted_text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/label_painting.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                         const toolkit::FontId& font, Rgba8 colour, float x, float y) {
  return paint_text_anchored(ctx, painter, true, text, font, x, y, colour);
}

Rect paint_text_anchored(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred, std::string_view text,
                         const toolkit::FontId& font, float x, float y, Rgba8 colour) {
  LabelLayout layout = layout_label(ctx, text, font);
  Vec2 size = label_size(layout);
  Vec2 top_left{centred ? x - size.x / 2 : x, y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  return {top_left, top_left + size};
}

Rgba8 weakened_glow(Rgba8 colour, float glow_strength) {
  // The negated test also lets a NaN strength through unchanged. Black is exempt, so a black glow
  // keeps its full alpha.
  if (!(glow_strength < 1) || (colour.r == 0 && colour.g == 0 && colour.b == 0)) return colour;
  auto scale = [glow_strength](std::uint8_t b) {
    // Adding 0.5 before the truncating cast rounds to nearest: 5 at strength 0.5 gives 3.0, hence
    // 3.
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(b) * glow_strength + 0.5f, 0.0f, 255.0f));
  };
  return {scale(colour.r), scale(colour.g), scale(colour.b), scale(colour.a)};
}

Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      const toolkit::FontId& font, Rgba8 colour, float cx, float cy, float letter_spacing, Rgba8 glow,
                      float glow_strength) {
  LabelLayout layout = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  Vec2 size = label_size(layout);
  // A spaced text ends in one spacing of air, which would push it off centre.
  if (std::holds_alternative<PlainLabel>(layout)) size.x = std::max(0.0f, size.x - letter_spacing);
  // With a measured width of 103 and a spacing of 3, the centred width is 100, so cx = 200 puts
  // the left edge at 150.
  Vec2 p{cx - size.x / 2, cy - size.y / 2};
  Rgba8 halo = weakened_glow(glow, glow_strength);
  if (halo.a != 0) {
    for (float distance : {2.0f, 4.0f}) {
      for (int i = 0; i < 12; ++i) {
        // Twelve steps of 30 degrees, at distances 2 and 4.
        float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 12;
        paint_label_layout(layout, painter, halo, p + Vec2{std::cos(angle), std::sin(angle)} * distance);
      }
    }
  }
  paint_label_layout(layout, painter, colour, p);
  return {p, p + size};
}

}  // namespace quobra
