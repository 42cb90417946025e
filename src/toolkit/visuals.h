#pragma once
// The toolkit's own look: what text edits, scroll bars, selections, tooltips,
// menus and plain labels are drawn with. Skins override a few entries on top
// of a stock light or dark preset; the window maps the rest onto the widget
// library's matching stock theme.

#include <cstdint>
#include <optional>

#include "toolkit/painter.h"
#include "toolkit/rgba8.h"

namespace quobra::toolkit {

struct Visuals {
  bool dark_mode = true;
  std::optional<Rgba8> override_text_colour;  // all text without a colour of its own
  Stroke noninteractive_fg_stroke;            // plain labels and separators
  Stroke text_cursor;
  Rgba8 selection_fill;
  Stroke selection_stroke;
  Rgba8 extreme_bg;                           // text edits and other sunken areas
  Rgba8 window_fill;
  Rgba8 panel_fill;
  Stroke window_stroke;
  std::uint8_t window_corner_radius = 6;
  friend bool operator==(const Visuals&, const Visuals&) = default;
};

Visuals stock_dark_visuals();
Visuals stock_light_visuals();

}  // namespace quobra::toolkit
