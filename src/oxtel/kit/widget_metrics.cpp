/*
 * Works out the sizes, positions and colours for drawing buttons, scroll rails and file icons from
 * its arguments alone, keeping no state. The rail geometry holds the offset to its range before
 * placing the thumb, and the drag conversion reads that same geometry, so thumb and offset keep
 * one scale. The band's ink follows from the kind colour, except in the default skin.
 */
#include "oxtel/kit/widget_metrics.h"

#include <algorithm>
#include <cmath>

#include "oxtel/model/name_case.h"
#include "util/display_text.h"
#include "util/saturating_cast.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

std::uint8_t rounded_corner(float radius) {
  return static_cast<std::uint8_t>(std::clamp(saturating_round<int>(radius), 0, 255));
}

float labelled_width_for(float label_width) {
  // NaN passes through std::clamp unchanged, so it becomes 0 here and gives the least width, 84.
  if (std::isnan(label_width)) label_width = 0;
  return std::clamp(label_width + 52.0f, 84.0f, 190.0f);
}

std::uint8_t icon_text_button_radius(float height, float radius_scale) {
  // The cap of 11 applies before the scale: height 40 at scale 2 gives 22.
  return static_cast<std::uint8_t>(std::clamp(saturating_cast<int>(std::min(height / 2, 11.0f) * radius_scale), 0, 255));
}

IconLabelPlacement place_icon_and_label(const toolkit::Rect& button, float label_width, bool right_to_left) {
  // For a centre at 100 and a label of 60 the pair is 86 wide and starts at 57: icon 66, label 83,
  // or mirrored, label 57 and icon 134.
  const float left = button.centre().x - (26 + label_width) / 2;
  if (right_to_left) return {left + label_width + 17, left};
  return {left + 9, left + 26};
}

float clamp_scroll_offset(float offset, float view_height, float content_height) {
  const float max = std::max(content_height - view_height, 0.0f);
  if (std::isnan(offset) || std::isnan(max)) return 0;
  return std::clamp(offset, 0.0f, max);
}

std::optional<ScrollRailGeometry> scroll_rail_geometry(const toolkit::Rect& view, float content_height, float offset) {
  const float h = view.height();
  const float max = std::max(content_height - h, 0.0f);
  // Written as a negation so that NaN also ends here; past it, dividing by max cannot divide by
  // zero.
  if (!(max > 0)) return std::nullopt;
  ScrollRailGeometry g;
  g.max_offset = max;
  g.track = {{view.max.x - 9, view.min.y + 3}, {view.max.x - 3, view.max.y - 3}};
  const float length = std::max(g.track.height(), 0.0f);
  // A view of 200 over 800 has a track of 194 and a thumb of 48.5. Longer content stops at 30, and
  // a track shorter than that caps the thumb.
  const float thumb = std::min(std::max(h / content_height * length, 30.0f), length);
  const float top = g.track.min.y + (length - thumb) * clamp_scroll_offset(offset, h, content_height) / max;
  g.thumb = {{g.track.min.x, top}, {g.track.max.x, top + thumb}};
  g.strip = {{view.max.x - 13, g.track.min.y}, {view.max.x + 1, g.track.max.y}};
  return g;
}

float scroll_offset_for_drag(const ScrollRailGeometry& rail, float dy) {
  // Reverses the thumb's placement; the floor of 1 covers a thumb that fills its track.
  return dy * rail.max_offset / std::max(rail.track.height() - rail.thumb.height(), 1.0f);
}

std::string extension_band_letters(std::string_view extension) {
  const std::string shown = terminal_safe_text(extension);
  std::size_t end = 0, count = 0;
  while (end < shown.size() && count < 4) {
    const auto lead = static_cast<unsigned char>(shown[end]);
    // The lead byte tells the sequence's length, so the cut falls between characters.
    end += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ++count;
  }
  return unicode_upper(std::string_view(shown).substr(0, std::min(end, shown.size())));
}

float extension_band_font_size(float unit, std::size_t characters) {
  return std::max(unit * (characters >= 4 ? 5.2f : 6.0f), 5.0f);
}

toolkit::Rgba8 file_kind_colour(FileKind kind, const skin::Palette& p) {
  if (p.is_default) {
    switch (kind) {
      case FileKind::Text: return toolkit::opaque_rgb(0x9AB4D6);
      case FileKind::Code: return toolkit::opaque_rgb(0x3DDC97);
      case FileKind::Document: return toolkit::opaque_rgb(0x4C8DFF);
      case FileKind::Spreadsheet: return toolkit::opaque_rgb(0x2EC46A);
      case FileKind::Image: return toolkit::opaque_rgb(0xFF6EB4);
      case FileKind::Audio: return toolkit::opaque_rgb(0xB07CFF);
      case FileKind::Video: return toolkit::opaque_rgb(0xFF6B5A);
      case FileKind::Archive: return toolkit::opaque_rgb(0xFFA93D);
      case FileKind::Program: return toolkit::opaque_rgb(0x34D6E0);
      case FileKind::Other: return toolkit::opaque_rgb(0x7E93B8);
    }
  }
  // Several kinds share a colour here; Text and Other leave the switch for icon_file.
  switch (kind) {
    case FileKind::Code: return toolkit_colour(p.icon_code);
    case FileKind::Document:
    case FileKind::Program: return toolkit_colour(p.accent_soft);
    case FileKind::Spreadsheet: return toolkit_colour(p.ok);
    case FileKind::Image: return toolkit_colour(p.icon_img);
    case FileKind::Audio:
    case FileKind::Video: return toolkit_colour(p.icon_media);
    case FileKind::Archive: return toolkit_colour(p.icon_arc);
    case FileKind::Text:
    case FileKind::Other: break;
  }
  return toolkit_colour(p.icon_file);
}

toolkit::Rgba8 ink_on_fill(toolkit::Rgba8 fill) {
  // The weights add up to 1, so the result stays on the 0 to 255 scale; exactly 150 takes white.
  const float luminance = 0.2126f * fill.r + 0.7152f * fill.g + 0.0722f * fill.b;
  return luminance > 150 ? toolkit::opaque_rgb(0x081020) : toolkit::kOpaqueWhite;
}

toolkit::Rgba8 band_text_colour(toolkit::Rgba8 kind_colour, const skin::Palette& palette) {
  if (palette.is_default) return toolkit::opaque_rgb(0x050C24);
  return ink_on_fill(kind_colour);
}

}  // namespace quobra
