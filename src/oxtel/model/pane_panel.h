#pragma once
// The backdrop of one browser pane, worked out as plain shapes so that the
// window paints them and tests read them: a filled rounded rectangle and a
// 1-point outline inside it, both with the pane radius.

#include <cstdint>

namespace quobra {

// Premultiplied 8-bit colour.
struct PremultipliedColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const PremultipliedColor&) const = default;
};

// An unmultiplied colour of a skin.
struct SkinColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// What the pane needs of the palette.
struct PanePalette {
  bool is_default = false;  // the built-in skin
  SkinColor panel;          // the palette's fourth colour (panel-bg, else panel)
  SkinColor accent_soft;    // the palette's tenth colour
  float radius_scale = 1;
};

struct PanePanelShapes {
  std::uint8_t corner_radius = 0;
  PremultipliedColor fill;
  PremultipliedColor outline;
  float outline_width = 1;
};

PremultipliedColor premultiply(SkinColor color, std::uint8_t alpha);

PanePanelShapes pane_panel_shapes(const PanePalette& palette);

}  // namespace quobra
