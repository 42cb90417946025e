/*
 * Paints centred labels, with or without a halo. Both painters lay the text out first, measure it,
 * and derive the top left corner from the centre, so the rectangle they return is the text's own
 * and leaves the halo out.
 */
#include "gui/dialog_painting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/label_painting.h"
#include "gui/skinned_primitives.h"
#include "gui/toolkit_colour.h"
#include "skin/skin_registry.h"
#include "util/saturating_cast.h"

namespace quobra {

toolkit::Rgba8 glow_scaled(toolkit::Rgba8 c, float strength) {
  // Written as a negation so that a NaN strength also returns the colour unchanged.
  if (!(strength < 1) || (c.r == 0 && c.g == 0 && c.b == 0)) return c;
  auto scale = [strength](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(v) * strength + 0.5f, 0.0f, 255.0f));
  };
  // Alpha is scaled too: at strength 0.5, (200, 100, 0, 255) becomes (100, 50, 0, 128).
  return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

toolkit::Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                               const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre,
                               float letter_spacing, toolkit::Rgba8 halo) {
  LabelLayout layout = fit_label_to_width(ctx, text, font, colour, letter_spacing, 420);
  const toolkit::Rgba8 glow = glow_scaled(halo, skin::current_palette().glow_strength);
  toolkit::Vec2 size = label_size(layout);
  if (const auto* plain = std::get_if<PlainLabel>(&layout); plain && plain->layout && !plain->layout->empty()) {
    // The spacing after the last letter, at the size the label was laid out.
    const float k = plain->layout->font.size / font.size;
    // A label asked for at size 20 but laid out at 15 has k = 0.75, so a spacing of 4 takes 3
    // points off the width and moves the text 1.5 points right.
    size.x = std::max(size.x - letter_spacing * k, 0.0f);
  }
  const toolkit::Vec2 top_left{centre.x - size.x / 2, centre.y - size.y / 2};
  // Tested after scaling: a faint halo of alpha 1 at strength 0.4 rounds down to 0 and is skipped.
  if (glow.a != 0) {
    for (float distance : {2.0f, 4.0f}) {
      for (int i = 0; i < 12; ++i) {
        const float a = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 12;
        paint_label_layout(layout, painter, glow, top_left + toolkit::Vec2{std::cos(a), std::sin(a)} * distance);
      }
    }
  }
  // A plain label carries its own colour after fitting, which is used for the ink; other layouts
  // take the caller's.
  const toolkit::Rgba8 ink = std::holds_alternative<PlainLabel>(layout) ? std::get<PlainLabel>(layout).colour : colour;
  paint_label_layout(layout, painter, ink, top_left);
  return toolkit::rect_from_size(top_left, size);
}

toolkit::Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                  const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre) {
  // Unlike paint_glow_label, sets no width limit, so long text spreads equally to both sides of
  // the centre.
  LabelLayout layout = layout_label(ctx, text, font);
  const toolkit::Vec2 size = label_size(layout);
  const toolkit::Vec2 top_left{centre.x - size.x / 2, centre.y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  return toolkit::rect_from_size(top_left, size);
}

}  // namespace quobra
