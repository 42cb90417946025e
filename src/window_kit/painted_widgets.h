#pragma once
// The small painted pieces the main screens and dialogs of both windows
// share: the body of a modal dialog, wrapped paragraphs (shaped scripts
// included), the error line above a dialog's buttons, a title with a glow, a close button, a text link, centred and
// anchored labels, a cover-picture tile, a check badge, and two questions
// about this frame's input. Colours come from the current palette at the
// moment of painting. Window thread, during a frame.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/palette.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"
#include "window_kit/label_layout.h"

namespace quobra {

// A click of the primary button completed this frame, anywhere in the window.
bool primary_click_completed(const toolkit::ToolkitContext& ctx);
// At least one press of Escape this frame.
bool escape_pressed(const toolkit::ToolkitContext& ctx);

// A soft accent glow, the dialog gradient and a faint outline over r.
void paint_modal_panel(toolkit::Painter& painter, const toolkit::Rect& r);

// A paragraph in "ui-light" at the size (line height 1.45 × size, 1.6 ×
// for shaped scripts), each line centred in the width from left: the text
// block of text_block.h. Returns the height painted.
float measure_paragraph_height(toolkit::ToolkitContext& ctx, std::string_view text, float width, float size);
float paint_paragraph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      toolkit::Rgba8 colour, float left, float top, float width, float size);

// The error line above a dialog's buttons, wrapped onto the lines it needs
// ("ui-light" 11.5 in danger, each line centred in the width from left):
// its height with the gap below it (0 without a message), and its painting
// so that its last line ends 6 points above buttons_top. A form above it
// gives up that height, so no line of it hides under the buttons or the
// form. Control characters of names quoted in the message are replaced.
float error_band_height(toolkit::ToolkitContext& ctx, const std::optional<std::string>& message, float width);
void paint_error_band(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                      const std::optional<std::string>& message, float left, float width, float buttons_top);

// Laid out again smaller (never below 7 points, spacing in proportion) when
// wider than maximum.
LabelLayout fit_label_to_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                               toolkit::Rgba8 colour, float letter_spacing, float maximum);
// A title fitted to 420 points with two rings of glow copies behind it (none
// when the skin's glow strength takes the glow's alpha to 0); the rectangle painted.
toolkit::Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                               const toolkit::FontId& font, toolkit::Rgba8 colour, float cx, float cy,
                               float letter_spacing, toolkit::Rgba8 glow);

// A 26-point round cross near the top-right corner; true when clicked, and in
// every close button of a frame in which Escape was pressed.
bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right);
// The same for a caller that reads the keys itself: true when clicked or when
// escape_pressed says so.
bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right, bool escape_pressed);
// Underlined text centred on (cx, cy) in a 22-point-high area; true when clicked.
bool paint_link_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       std::string_view id, float cx, float cy, float width);
// A text link in "ui" 13 with its top-left at (x, y), a soft shadow under it
// and an underline, brighter while hovered; plays the click sound and returns
// true on the frame it is clicked.
bool paint_sound_link(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      std::string_view id, float x, float y, const skin::Palette& palette);

toolkit::Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                  const toolkit::FontId& font, toolkit::Rgba8 colour, float x, float y);
toolkit::Rect paint_text_centered_owned(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string text,
                                        const toolkit::FontId& font, toolkit::Rgba8 colour, float x, float y);
// One line with letter spacing (shaped scripts at 1.25 × the size, as every
// spaced label) centred on its letters at (x, y); the rectangle painted.
toolkit::Rect paint_spaced_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                         const toolkit::FontId& font, toolkit::Rgba8 colour, float x, float y,
                                         float letter_spacing = 0);
// The same line cut with an ellipsis to max_width first (cut_spaced_label_text):
// a headline that names a file stays inside its card.
toolkit::Rect paint_cut_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                      const toolkit::FontId& font, toolkit::Rgba8 colour, float x, float y,
                                      float max_width);
// Centred vertically on y; horizontally on x when centred, else from x.
toolkit::Rect paint_text_anchored(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred,
                                  std::string_view text, const toolkit::FontId& font, float x, float y,
                                  toolkit::Rgba8 colour);

// The picture (untinted, inset by 1) or the placeholder paragraph on a shade.
void paint_cover_tile(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& r,
                      const toolkit::TextureHandle& picture, std::string_view placeholder);
void paint_check_badge(toolkit::Painter& painter, toolkit::Rgba8 colour, float cx, float cy);

}  // namespace quobra
