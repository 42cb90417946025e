/*
 * Claims the rectangle for pointer input, then narrows the painter's clip before painting, so
 * neither the backdrop nor what follows while the card lives can spill past the clip already in
 * force.
 */
#include "oxtel/screens/card_ui.h"

#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {

std::uint8_t card_corner_radius(float radius_scale) { return corner_radius_byte(22 * radius_scale); }

CardUi::CardUi(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rect, std::string_view id)
    : response_(ctx.interact(id, rect, toolkit::Sense::ClickAndDrag)),
      clip_(painter, toolkit::intersect(rect, painter.clip())) {
  const skin::Palette p = skin::current_palette();
  painter.fill_rounded_rect(rect, card_corner_radius(p.radius_scale), with_alpha(p.shade_deep, 190));
}

}  // namespace quobra
