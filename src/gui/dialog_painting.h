#pragma once
// Painting shared by the dialogs and cards of both windows: the dialog panel
// with its glow, gradient and border, labels fitted to a width, titles over a
// glowing halo, and text centred on a point. They read the current palette on
// every call. Window thread, while painting.

#include <string_view>

#include "gui/label_layout.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// A glow disc of accent at alpha 40, the dialog gradient with corners of
// 18 × radius scale, and a 1-point accent-soft border at alpha 90 inside.
void paint_modal_panel(toolkit::Painter& painter, const toolkit::Rect& rect);

// The label with extra letter spacing, laid out once more smaller (size and
// spacing × maximum ÷ width, the size never below 7 points) when wider than
// the maximum.
LabelLayout fit_label_to_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                               toolkit::Rgba8 colour, float letter_spacing, float max_width);

// A colour scaled by the palette's glow strength when that is below 1 (each
// byte × strength, rounded down after adding a half); black is never scaled.
toolkit::Rgba8 glow_scaled(toolkit::Rgba8 colour, float glow_strength);

// The label (at most 420 points wide) centred on the point over 24 copies
// of itself in the halo colour, 2 and 4 points out every 30 degrees; no halo
// when the scaled halo is transparent. The spacing after the last letter is
// not counted. Returns the label's rectangle.
toolkit::Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                               const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre,
                               float letter_spacing, toolkit::Rgba8 halo);

// One line centred on the point; its rectangle.
toolkit::Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                  const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre);

}  // namespace quobra
