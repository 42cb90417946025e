#pragma once
// The extractor's own controls in the skin's colours: a small caption, the
// icon-and-text button and the viewer's tool-bar button, an option row with
// its check box, and the vertical scroll rail. Immediate mode: each call
// draws one widget for this frame and reads the current palette, so a skin
// change shows at the next frame. The widgets keep no state; texts, values
// and offsets belong to the caller, hover and drags to the toolkit under the
// widget's id text. Window thread, inside the frame.
//
// Labels are shown as given (the callers translate them); tooltips and hints
// are given as their English keys and translated here, in every language:
// the toolkit lays them out as it does every label, and fits a hint to its
// field.

#include <optional>
#include <string>
#include <string_view>

#include "oxtel/kit/icon_kind.h"
#include "skin/palette.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

class SecretBytes;

// A one-line field: the toolkit's text edit over a shaded rounded box whose
// border brightens while the field has the keyboard focus. The text is
// inset 12 points left and right; the hint shows while it is empty.
toolkit::TextEditResponse skin_text_field(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                          const toolkit::Rect& rect, std::string& text, std::string_view hint,
                                          std::string_view id, bool masked);
// The same for a password: masked, its text kept only in wiped memory.
toolkit::TextEditResponse skin_secret_field(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                            const toolkit::Rect& rect, SecretBytes& text, std::string_view hint,
                                            std::string_view id);

// A one-line field with an icon inside its right end, which the caller
// paints: the text and the hint keep `icon_room` points clear on the right,
// so a hint too long for what is left is cut before the icon.
toolkit::TextEditResponse skin_field_beside_icon(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                                 const toolkit::Rect& rect, std::string& text, std::string_view hint,
                                                 std::string_view id, float icon_room);

// White in a dark skin, deep navy (10 20 40) in a light one, at that alpha.
toolkit::Rgba8 contrast_ink(const skin::Palette& palette, std::uint8_t alpha);

// A straight-alpha colour of the palette at that alpha, from a premultiplied
// toolkit colour: its hue kept, its strength new.
toolkit::Rgba8 colour_at_alpha(toolkit::Rgba8 colour, std::uint8_t alpha);

// A caption in "ui" 9.5, letter-spaced, in fg-dim, with its top-left at the
// point (a shaped caption is centred on y + 6); the rectangle it took. With
// a max_width above 0 a longer caption is fitted to it: its letter spacing
// narrows first, then its size (never below 7 points).
toolkit::Rect paint_small_caption(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view caption,
                                  toolkit::Vec2 top_left, float max_width = 0);

// A button with a 16-point icon and an optional label, shrunk to fit (never
// below 8 points, never cut). A disabled button hovers but never clicks,
// sounds or changes the pointer; a selected one is filled with the accent.
// The response's `clicked` is false while disabled.
toolkit::Response skin_icon_text_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                        const toolkit::Rect& rect, IconKind icon,
                                        std::optional<std::string_view> label, bool enabled, bool selected,
                                        std::string_view id);

// The width of a labelled button: its label in "ui" 13 plus 52, 84 to 190.
float labelled_button_width(toolkit::ToolkitContext& ctx, std::string_view label);

// Where the viewer's tool bar puts its next button: buttons are laid out
// right to left from `right`, which moves left past each one and its gap.
struct ToolbarPlacement {
  toolkit::ToolkitContext& ctx;
  toolkit::Painter& painter;
  float right = 0;
  float top = 0;
};

// A tool-bar button 36 high, its top 16 below the placement's top; true when
// clicked while enabled.
bool toolbar_button(ToolbarPlacement& place, IconKind icon, std::optional<std::string_view> label, bool selected,
                    bool enabled, std::string_view id, std::string_view tooltip);

// A 24-point row with a check box and a label; a click sounds and flips the value.
void skin_option_row(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool& value, std::string_view label,
                     std::string_view id, float left, float top, float width);

// A 15 × 15 check box centred on the point.
void paint_check_box(toolkit::Painter& painter, bool checked, bool hovered, toolkit::Vec2 centre);

// A vertical scroll rail on the right edge of the view. The offset is kept
// within 0 … max(content − view height, 0); there is no bar when the content
// fits. The thumb is at least 30 points long and at most the track. The wheel
// scrolls while the pointer is over the view (and wheel_allowed); dragging
// the thumb follows the pointer, a click on the track moves a page.
void scroll_rail(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& view, float& offset,
                 std::string_view id, float content_height, bool wheel_allowed);

}  // namespace quobra
