#pragma once
// The geometry and colour rules of the extractor's skinned widgets as plain
// functions: button widths and corners, where an icon and its label stand,
// the scroll rail's track and thumb, and the letters and ink of a file
// icon's label band. The widgets draw with these; tests check them alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "oxtel/model/file_kind.h"
#include "skin/palette.h"
#include "toolkit/geometry.h"
#include "toolkit/rgba8.h"

namespace quobra {

// A corner byte: the value rounded to the nearest whole number, held to 0 … 255.
std::uint8_t rounded_corner(float radius);

// A labelled button is its label's width plus 52, but 84 to 190 wide.
float labelled_width_for(float label_width);

// The icon-and-text button's corners: min(height / 2, 11) × radius scale,
// truncated, held to 0 … 255.
std::uint8_t icon_text_button_radius(float height, float radius_scale);

// Where the 16-point icon's centre and the label's left edge stand in a
// button: icon, 26 points, then the label, the pair centred; in a
// right-to-left language the label comes first and the icon after it.
struct IconLabelPlacement {
  float icon_centre_x = 0;
  float label_x = 0;
};
IconLabelPlacement place_icon_and_label(const toolkit::Rect& button, float label_width, bool right_to_left);

// The scroll rail of a view H high over content C high, or nothing when the
// content fits (no bar; the offset is then 0).
struct ScrollRailGeometry {
  float max_offset = 0;
  toolkit::Rect track;
  toolkit::Rect thumb;
  toolkit::Rect strip;  // where clicks and drags are taken
};
std::optional<ScrollRailGeometry> scroll_rail_geometry(const toolkit::Rect& view, float content_height, float offset);
// The offset held to 0 … max(C − H, 0); NaN gives 0.
float clamp_scroll_offset(float offset, float view_height, float content_height);
// How far the offset moves for a drag of the pointer by dy points.
float scroll_offset_for_drag(const ScrollRailGeometry& rail, float dy);

// The label band's text: the first four characters of the (lower-cased)
// extension, upper-cased; bytes that are not UTF-8 and control characters
// count as one character each and show as U+FFFD.
std::string extension_band_letters(std::string_view extension);
// The band's font size for that many characters at grid unit u.
float extension_band_font_size(float unit, std::size_t characters);

// A file icon's kind colour: the skin's icon colours, or in the default skin
// the fixed colours of the kinds.
toolkit::Rgba8 file_kind_colour(FileKind kind, const skin::Palette& palette);
// Ink that reads on an opaque fill: deep navy (8 16 32) on a light one, white
// on a dark one, by 0.2126 R + 0.7152 G + 0.0722 B above or below 150.
toolkit::Rgba8 ink_on_fill(toolkit::Rgba8 fill);
// The band's text colour: ink_on_fill of the kind colour; the default skin's
// own ink there.
toolkit::Rgba8 band_text_colour(toolkit::Rgba8 kind_colour, const skin::Palette& palette);

}  // namespace quobra
