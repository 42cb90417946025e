/*
 * Turns palette colours and pointer state into painted buttons. Both buttons register their
 * rectangle with the context first and choose colours from its response: the icon button hands a
 * colour back for the caller's icon, while the pill paints its own body and label. No state is
 * kept here between calls, so the label or id passed in is what ties a button to its hover and
 * click.
 */
#include "window_kit/skin_buttons.h"

#include <algorithm>
#include <cmath>

#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/saturating_cast.h"
#include "window_kit/label_painting.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

std::uint8_t skinned_radius(float points, float radius_scale) {
  // Rounded with saturation and clamped before the cast, so a large or negative product cannot
  // wrap: 12 × 1000 ends at 255, 12 × -3 at 0, and 12 × 10/14 = 8.57 gives 9.
  const float v = static_cast<float>(saturating_round<int>(points * radius_scale));
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

std::uint8_t pill_radius_byte(float radius_scale) { return skinned_radius(12, radius_scale); }

std::pair<toolkit::Response, toolkit::Rgba8> skin_icon_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                                             const toolkit::Rect& rect, std::string_view label) {
  toolkit::Response r = ctx.interact(label, rect, toolkit::Sense::Click);
  if (r.clicked) play_ui_sound(UiSound::Click);
  const skin::Palette p = skin::current_palette();
  if (!r.hovered) return {r, toolkit_colour(p.fg_dim)};
  painter.fill_circle(rect.centre(), rect.width() / 2, with_alpha(p.accent, 40));
  return {r, toolkit_colour(p.fg)};
}

bool skin_pill_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rect,
                      std::string_view label, bool selected, std::string_view id) {
  toolkit::Response r = ctx.interact(id, rect, toolkit::Sense::Click);
  if (r.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  if (r.clicked) play_ui_sound(UiSound::Click);
  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = pill_radius_byte(p.radius_scale);
  toolkit::Rgba8 label_colour;
  if (!selected) {
    painter.fill_rounded_rect(rect, radius, with_alpha(p.accent, r.hovered ? 50 : 18));
    painter.stroke_rounded_rect(rect, radius, {1, with_alpha(p.accent, r.hovered ? 200 : 110)},
                                toolkit::StrokeSide::Inside);
    label_colour = r.hovered ? toolkit_colour(p.fg) : with_alpha(p.fg, 220);
  } else {
    // Painted before the body, which then covers the glow's middle and leaves its outer part
    // showing.
    if (r.hovered) paint_glow_disc(painter, with_alpha(p.accent, 60), rect.centre(), 0.75f * rect.width());
    const float k = r.hovered ? 0.72f : 0.62f;
    // Darkens one accent channel: 200 becomes 124 at rest and 144 when hovered.
    auto dark = [k](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(saturating_round<int>(static_cast<float>(v) * k), 0, 255));
    };
    painter.fill_rounded_rect(rect, radius, {dark(p.accent.r), dark(p.accent.g), dark(p.accent.b), 255});
    label_colour = toolkit_colour(p.accent_fg);
  }
  const toolkit::Vec2 c = rect.centre();
  paint_fitted_text(ctx, painter, true, label, {"ui", 14}, c.x, c.y, rect.width() - 18, label_colour);
  return r.clicked;
}

}  // namespace quobra
