#pragma once
// Pieces several archiver dialogs paint the same way: the title and headline
// styles, skinned corner radii, the darkened accent of lit controls, and the
// on/off switch row. Window thread, inside a dialog body.

#include <cstdint>
#include <functional>
#include <string_view>

#include "skin/palette.h"
#include "toolkit/painter.h"
#include "toolkit/rgba8.h"
#include "window_kit/form_widgets.h"

namespace quobra {

struct DialogFrame;

// n × radius scale, rounded to a whole point and held to 0..255.
std::uint8_t skinned_corner(float n, float radius_scale);

// The accent with red, green and blue × 0.62, rounded, fully opaque.
toolkit::Rgba8 darkened_accent(const skin::Palette& palette);

// "ui" 11, letter spacing 3, accent-soft over an accent glow at alpha 5.
void paint_dialog_title(DialogFrame& frame, std::string_view text, float y);
// "display" 21, letter spacing 1, fg over an accent glow at alpha 6.
void paint_dialog_headline(DialogFrame& frame, std::string_view text, float y);

// A switch whose whole row from left to right, `top` to `top + 18`, is one
// click area; the label starts 44 points in and fits label_width. True when
// the row was clicked.
bool draw_switch_row(DialogFrame& frame, std::string_view id, float left, float right, float top, bool on,
                     std::string_view label, float label_width);

// A form in a scroll area named `id` over `content`: `body` lays the form
// out once to measure its height, then draws it at the scroll offset.
void draw_scrolled_form(DialogFrame& frame, std::string_view id, const toolkit::Rect& content,
                        const std::function<void(DialogForm&)>& body);

}  // namespace quobra
