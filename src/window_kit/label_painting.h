#pragma once
// The routines nearly every label of both windows is drawn with: one line,
// shrunk to a width when asked, painted at a position in a colour, with
// shaped scripts handled as pictures and plain text as toolkit layouts.

#include <string>
#include <string_view>

#include "textshape/text_line_cut.h"
#include "toolkit/painter.h"
#include "window_kit/label_layout.h"

namespace quobra {

// Letter spacing applies to plain text; a shaped label is a picture at 1.25 ×
// the size, its colour given when it is painted.
LabelLayout layout_spaced_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                                toolkit::Rgba8 colour, float letter_spacing);

// The width layout_spaced_label gives the text (measure_label: no picture is
// made).
float measure_spaced_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                           float letter_spacing = 0);

// Narrower than this many points, a cut would show little more than its
// ellipsis: a text is then left whole.
inline constexpr float kLeastCutWidth = 16;

// The text, or its longest head of whole clusters followed by "…" that
// measures no wider than max_width, in every script (cut_line_to_width: the
// ellipsis where the text's logical end was, joined letters kept in their
// forms); whole when it fits or when max_width is below kLeastCutWidth. The
// ellipsis alone when nothing else fits. `measure` gives a text's width in
// points as it is drawn (a shaped script as its shaped picture).
std::string fit_text_with_ellipsis(std::string_view text, float max_width, const LineMeasure& measure);

// fit_text_with_ellipsis measured as layout_label lays the text out.
std::string cut_label_text(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                           float max_width);
// The same measured as layout_spaced_label lays it out.
std::string cut_spaced_label_text(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                                  float max_width, float letter_spacing = 0);

// Laid out again smaller when wider than max_width (> 0), but never below 8
// points, so the result may still be wider.
LabelLayout layout_fitted_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                                float max_width);

void paint_label_layout(const LabelLayout& layout, toolkit::Painter& painter, toolkit::Rgba8 colour,
                        toolkit::Vec2 top_left);

// A fitted label centred vertically on y, and horizontally on x when centred
// (else starting at x); returns the painted rectangle.
toolkit::Rect paint_fitted_text(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred,
                                std::string_view text, const toolkit::FontId& font, float x, float y, float max_width,
                                toolkit::Rgba8 colour);
toolkit::Rect paint_fitted_text_owned(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred,
                                      std::string text, const toolkit::FontId& font, float x, float y, float max_width,
                                      toolkit::Rgba8 colour);

}  // namespace quobra
