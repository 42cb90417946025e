/*
 * Turns a pane's palette into values ready to paint: the radius is scaled and limited, and colours
 * are premultiplied with an alpha chosen by the kind of skin.
 */
#include "oxtel/model/pane_panel.h"

#include <algorithm>
#include <cmath>

namespace quobra {

namespace {

std::uint8_t times_alpha(std::uint8_t channel, std::uint8_t alpha) {
  // Adding 127 rounds to nearest: 200 at alpha 38 gives 7727 / 255 = 30, not 29.
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

}  // namespace

PremultipliedColor premultiply(SkinColor color, std::uint8_t alpha) {
  return {times_alpha(color.r, alpha), times_alpha(color.g, alpha), times_alpha(color.b, alpha), alpha};
}

PanePanelShapes pane_panel_shapes(const PanePalette& palette) {
  PanePanelShapes shapes;
  const float radius = std::round(palette.radius_scale * 14.0f);
  // NaN is replaced first, as clamp would let it through to the cast.
  shapes.corner_radius = static_cast<std::uint8_t>(std::clamp(std::isnan(radius) ? 0.0f : radius, 0.0f, 255.0f));
  if (palette.is_default) {
    shapes.fill = {2, 7, 22, 150};
  } else if (palette.panel.a == 255) {
    // An opaque panel colour would hide the scene behind the pane.
    shapes.fill = premultiply(palette.panel, 225);
  } else {
    shapes.fill = premultiply(palette.panel, palette.panel.a);
  }
  shapes.outline = premultiply(palette.accent_soft, 38);
  return shapes;
}

}  // namespace quobra
