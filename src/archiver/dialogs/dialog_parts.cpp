/*
 * Shared drawing pieces for dialog bodies: skinned text styles, a switch row and a scrolling form.
 * The paint helpers read the current palette on each call and keep no state. draw_scrolled_form
 * runs the caller's body twice, once to measure and once to draw, and then scrolls to the focused
 * field if the user is working in it.
 */
#include "archiver/dialogs/dialog_parts.h"

#include <algorithm>
#include <cmath>

#include "archiver/dialogs/dialog_host.h"
#include "skin/skin_registry.h"
#include "util/saturating_cast.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

// The focused field is brought into view, with what belongs beside it, when
// it is being typed in or has just been pressed; the wheel and the bar move
// the form freely otherwise.
void reveal_focused_element(DialogFrame& frame, std::string_view id, const DialogForm& form,
                            const toolkit::ScrollView& scroll) {
  if (!scroll.bar_shown) return;
  const std::optional<toolkit::Rect> element = form.focused_element();
  if (!element) return;
  const toolkit::FrameInput& input = frame.ctx.input();
  const toolkit::PointerInput& pointer = input.pointer;
  // The form's own coordinates start at its top, so the offset is taken off: with the viewport at
  // y 100 and an offset of 40, an element at y 60 appears at y 120.
  const toolkit::Vec2 origin{scroll.viewport.min.x, scroll.viewport.min.y - scroll.offset};
  const toolkit::Rect on_screen{element->min + origin, element->max + origin};
  const bool typing = !input.typed_text.empty() || !input.keys.empty();
  const bool pressed_on = (pointer.primary_pressed || pointer.primary_click) && pointer.position &&
                          on_screen.contains(*pointer.position);
  if (!typing && !pressed_on) return;
  const float wanted = offset_revealing(scroll.offset, scroll.viewport.height(), *element);
  // Stopping when nothing would change keeps this from asking for repaints without end.
  if (wanted == scroll.offset) return;
  // The form has already been drawn at the old offset, so the new one needs another frame to be
  // seen.
  frame.ctx.scroll_to(id, wanted);
  frame.ctx.request_repaint();
}

}  // namespace

void draw_scrolled_form(DialogFrame& frame, std::string_view id, const toolkit::Rect& content,
                        const std::function<void(DialogForm&)>& body) {
  // The measuring form has no painter. The bar's width is taken off whether or not a bar turns out
  // to be needed.
  DialogForm measure(frame.ctx, content.width() - toolkit::kScrollBarWidth);
  body(measure);
  toolkit::ScrollView scroll = frame.ctx.scroll_area(id, content, measure.height(), frame.painter);
  toolkit::ClipScope clip(frame.painter, scroll.viewport);
  DialogForm form(frame.ctx, frame.painter, scroll.viewport, scroll.offset);
  // The body must lay out the same items as in the measuring pass, or the scroll range will not
  // fit the form. Anything else it does happens twice a frame.
  body(form);
  reveal_focused_element(frame, id, form, scroll);
}

std::uint8_t skinned_corner(float n, float radius_scale) {
  // The clamp has to come before the narrowing: 256 cast straight to eight bits would wrap to 0, a
  // square corner.
  return static_cast<std::uint8_t>(std::clamp(saturating_round<int>(n * radius_scale), 0, 255));
}

toolkit::Rgba8 darkened_accent(const skin::Palette& p) {
  auto dark = [](std::uint8_t v) {
    // A full channel of 255 becomes 158.1, rounded to 158.
    return static_cast<std::uint8_t>(std::clamp(saturating_round<int>(static_cast<float>(v) * 0.62f), 0, 255));
  };
  return {dark(p.accent.r), dark(p.accent.g), dark(p.accent.b), 255};
}

void paint_dialog_title(DialogFrame& frame, std::string_view text, float y) {
  const skin::Palette p = skin::current_palette();
  paint_glow_label(frame.ctx, frame.painter, text, {"ui", 11}, toolkit_colour(p.accent_text), frame.centre_x, y, 3,
                   with_alpha(p.accent, 5));
}

void paint_dialog_headline(DialogFrame& frame, std::string_view text, float y) {
  const skin::Palette p = skin::current_palette();
  paint_glow_label(frame.ctx, frame.painter, text, {"display", 21}, toolkit_colour(p.fg), frame.centre_x, y, 1,
                   with_alpha(p.accent, 6));
}

// Draws the value it is given and never changes it; the caller flips its own setting when this
// returns true.
bool draw_switch_row(DialogFrame& frame, std::string_view id, float left, float right, float top, bool on,
                     std::string_view label, float label_width) {
  const skin::Palette p = skin::current_palette();
  toolkit::Response row = frame.ctx.interact(id, {{left, top}, {right, top + 18}}, toolkit::Sense::Click);
  if (row.hovered) frame.ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const toolkit::Rect track{{left, top}, {left + 34, top + 18}};
  frame.painter.fill_rounded_rect(track, skinned_corner(9, p.radius_scale),
                                  on ? darkened_accent(p) : with_alpha(p.shade, 220));
  // The knob's two centres, 9 and 25, mirror each other in the 34-point track, and a radius of 6.5
  // leaves 2.5 points around it.
  if (on) frame.painter.fill_circle({left + 25, top + 9}, 6.5f, toolkit_colour(p.accent_fg));
  else frame.painter.fill_circle({left + 9, top + 9}, 6.5f, toolkit_colour(p.fg_dim));
  paint_fitted_text(frame.ctx, frame.painter, false, label, {"ui", 13}, left + 44, top + 9, label_width,
                    toolkit_colour(p.fg));
  return row.clicked;
}

}  // namespace quobra
