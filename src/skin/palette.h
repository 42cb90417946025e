#pragma once
// The resolved colours of a skin, in the form the window toolkit draws with.
// Painters read a Palette and never the skin's texts. Plain values, any
// thread.

#include <cstdint>

#include "skin/css_color.h"
#include "util/rgba8.h"

namespace quobra::skin {

// Premultiplied 8-bit RGBA, the painter's own form.
using Rgba8 = quobra::Rgba8;

// Clamps each channel to 0..1 (NaN counts as 0), rounds to bytes and
// premultiplies in gamma space as the toolkit does.
Rgba8 to_rgba8(const CssColor& color);

// Every colour the windows paint with, resolved once per skin. The pairs
// *_top/*_bottom are the vertical end colours of the window, panel and dialog
// backgrounds; shade and shade_deep darken (dark skins) or soften (light
// skins) the base for wells and shadows. Painters multiply their own corner
// radii by radius_scale and their glows by glow_strength.
struct Palette {
  Rgba8 bg, bg_top, bg_bottom, panel_top, panel_bottom, dialog_top, dialog_bottom, panel;
  Rgba8 accent, accent_soft, accent_hover, accent_fg, fg, fg_dim, track, ok, danger, marked;
  Rgba8 cursor, border, dir, shade, shade_deep;
  Rgba8 icon_dir, icon_arc, icon_img, icon_code, icon_media, icon_file;
  // The text forms of accent_soft, ok, danger and marked: what links and
  // titles, results, errors and warnings are written in. Each is its colour,
  // or where that would not read on the skin's backgrounds and cards, the
  // same hue and saturation made lighter or darker until it does
  // (text_contrast.h); fills, rings and icons keep the colour itself.
  Rgba8 accent_text, ok_text, danger_text, marked_text;
  float glow_strength = 0;  // 0..1
  float radius_scale = 10.0f / 14.0f;  // multiplies painters' own corner radii; finite, >= 0
  bool dark = true;
  bool is_default = false;
  friend bool operator==(const Palette&, const Palette&) = default;
};

}  // namespace quobra::skin
