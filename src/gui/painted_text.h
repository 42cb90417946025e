#pragma once
// Text painting of the archiver's screens: a label centred on a point, one
// anchored at its left edge or centre, and a glowing label (the title words
// of the progress and results views). Window thread.

#include <string_view>

#include "gui/label_layout.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The label's top left at (x − w/2, y − h/2); returns the painted rectangle.
toolkit::Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                  const toolkit::FontId& font, toolkit::Rgba8 colour, float x, float y);

// Centred vertically on y; its left edge at x − w/2 when centred, else at x.
toolkit::Rect paint_text_anchored(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred,
                                  std::string_view text, const toolkit::FontId& font, float x, float y,
                                  toolkit::Rgba8 colour);

// A spaced label centred on (cx, cy) over two rings of twelve copies in the
// glow colour (scaled down by the skin's glow strength); returns the label's
// rectangle.
toolkit::Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                               const toolkit::FontId& font, toolkit::Rgba8 colour, float cx, float cy,
                               float letter_spacing, toolkit::Rgba8 glow, float glow_strength);

// The glow strength applied to a colour: each byte b becomes b × strength,
// rounded, when the strength is below 1 and the colour is not black.
toolkit::Rgba8 weakened_glow(toolkit::Rgba8 colour, float glow_strength);

}  // namespace quobra
