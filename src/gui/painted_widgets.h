#pragma once
// The painted pieces every modal dialog of the archiver window is made of: the
// dialog card, wrapped paragraphs (shaped scripts line by line), titles with a
// glow, the close cross, centred and anchored labels and the check badge.
// Each reads the current palette when it paints, so a skin change shows in the
// next frame. Window thread, inside a frame.

#include <string>
#include <string_view>
#include <vector>

#include "gui/label_layout.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// A glow disc of accent behind the card, the card's vertical gradient from
// dialog-top to dialog-bottom, and a thin accent-soft outline.
void paint_modal_panel(toolkit::Painter& painter, const toolkit::Rect& rect);

// Words separated at spaces, joined while the shaped line fits the width; a
// single word wider than the width keeps a line of its own.
std::vector<std::string> wrap_shaped_text(std::string_view text, float size, float width);

// The height paint_paragraph takes for the text, without painting it.
float measure_paragraph_height(toolkit::ToolkitContext& ctx, std::string_view text, float width, float size);

// The text wrapped at the width in "ui-light", every line centred in the band
// from left to left + width, the first line's top at top; returns the height.
float paint_paragraph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      toolkit::Rgba8 colour, float left, float top, float width, float size);

// A wrapped block whose lines start at the left edge, for forms and boxes of
// text. Text in a script that needs shaping is wrapped and shaped line by
// line as paint_paragraph does it, its lines centred in the width. The
// measuring form paints nothing. Both give the block's height.
float measure_text_block(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                         float width);
float paint_text_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       const toolkit::FontId& font, toolkit::Rgba8 colour, float left, float top, float width);

// A spaced label laid out again smaller (never below 7 points, the spacing
// shrunk alike) when wider than the maximum.
LabelLayout fit_label_to_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                               toolkit::Rgba8 colour, float letter_spacing, float max_width);

// A title centred on (cx, cy) over a halo of 24 copies in the glow colour,
// whose strength follows the skin's; at most 420 points wide.
toolkit::Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                               const toolkit::FontId& font, toolkit::Rgba8 colour, float cx, float cy,
                               float letter_spacing, toolkit::Rgba8 glow);

// A 26-point cross button centred 26 points in from the top right corner
// given. True on its click, or on Escape this frame wherever the pointer is.
bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right);

// One line centred on (x, y).
toolkit::Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                  const toolkit::FontId& font, toolkit::Rgba8 colour, float x, float y);
toolkit::Rect paint_text_centered_owned(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string text,
                                        const toolkit::FontId& font, toolkit::Rgba8 colour, float x, float y);

// One line centred vertically on y, its left edge (or its centre) at x.
toolkit::Rect paint_text_anchored(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred,
                                  std::string_view text, const toolkit::FontId& font, float x, float y,
                                  toolkit::Rgba8 colour);

// A ring of radius 26 and a check mark through it, both 3 points wide.
void paint_check_badge(toolkit::Painter& painter, toolkit::Rgba8 colour, float cx, float cy);

}  // namespace quobra
