#pragma once
// Painting shared by the dialogs and cards of both windows: the dialog panel
// with its glow, gradient and border, labels fitted to a width, titles over a
// glowing halo, and text centred on a point. They read the current palette on
// every call. Window thread, while painting.

#include <string_view>

#include "gui/label_layout.h"
#include "gui/painted_widgets.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The modal panel and fit_label_to_width are the painted widgets' own.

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
