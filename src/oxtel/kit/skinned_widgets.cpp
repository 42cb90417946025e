/*
 * Draws the skinned controls, one call per widget and frame. A control asks the toolkit what the
 * pointer did to its rectangle under its id, applies the result to the caller's value, and then
 * paints from the current palette, so a change shows in the same frame. The text fields paint
 * their box and hand the rectangle to the toolkit's own editor, and the tool-bar button wraps the
 * icon-and-text button. The one thing kept here between frames is the record of the rail being
 * dragged.
 */
#include "oxtel/kit/skinned_widgets.h"

#include <algorithm>
#include <cmath>

#include "i18n/translate.h"
#include "oxtel/kit/icons.h"
#include "oxtel/kit/widget_metrics.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/secret_string.h"
#include "util/utf8_check.h"
#include "window_kit/label_painting.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// The one rail being dragged and the pointer's height in the frame before:
// a drag moves the offset by the pointer's movement, and only one pointer
// drag runs at a time. Window thread only.
struct RailDrag {
  // An owned copy: the id arrives as a string_view, whose characters need not outlive the call,
  // while a drag spans many frames.
  std::string id;
  // Moved on at every dragged frame, so the next difference covers one frame's movement and not
  // the whole drag.
  float last_y = 0;
};
// Hands out the single record by reference, so assigning or resetting it in scroll_rail lasts into
// later frames. It is empty while no thumb is held.
std::optional<RailDrag>& rail_drag() {
  static std::optional<RailDrag> drag;
  return drag;
}

// The id must be the one given to the text edit afterwards, or the border would not follow the
// focus. It is painted before the edit, so that the text lies on top of the box.
void paint_field_box(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect, std::string_view id) {
  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = rounded_corner(10 * p.radius_scale);
  painter.fill_rounded_rect(rect, radius, with_alpha(p.shade, 190));
  const bool focused = ctx.focused_id() == id;
  painter.stroke_rounded_rect(rect, radius, {1, with_alpha(p.accent_soft, focused ? 170 : 70)},
                              toolkit::StrokeSide::Inside);
}


// Scales one colour channel, rounds it and keeps it within a byte: 200 at 0.62 gives 124. The
// limits are longs because lround returns a long and clamp needs one type.
std::uint8_t darkened(std::uint8_t v, float k) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(v) * k), 0L, 255L));
}

}  // namespace

toolkit::TextEditResponse skin_text_field(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect,
                                          std::string& text, std::string_view hint, std::string_view id,
                                          bool masked) {
  paint_field_box(ctx, painter, rect, id);
  // Held in a local that outlives the edit call, so the hint stays valid whether the options copy
  // it or just point at it.
  const std::string shown_hint = tr(hint);
  toolkit::TextEditOptions options;
  options.hint = shown_hint;
  options.masked = masked;
  options.text_colour = toolkit_colour(skin::current_palette().fg);
  return ctx.text_edit(id, rect, text, options);
}

// Offers no `masked` choice: the text is masked in every case, and it goes to the editor that
// works on SecretBytes, so it is not passed through a std::string here.
toolkit::TextEditResponse skin_secret_field(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect,
                                            SecretBytes& text, std::string_view hint, std::string_view id) {
  paint_field_box(ctx, painter, rect, id);
  const std::string shown_hint = tr(hint);
  toolkit::TextEditOptions options;
  options.hint = shown_hint;
  options.masked = true;
  options.text_colour = toolkit_colour(skin::current_palette().fg);
  return ctx.secret_text_edit(id, rect, text, options);
}

toolkit::TextEditResponse skin_field_beside_icon(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                                 const Rect& rect, std::string& text, std::string_view hint,
                                                 std::string_view id, float icon_room) {
  paint_field_box(ctx, painter, rect, id);
  const std::string shown_hint = tr(hint);
  toolkit::TextEditOptions options;
  options.hint = shown_hint;
  // Replaces the right padding alone; the other sides keep the toolkit's defaults.
  options.padding.right = icon_room;
  options.text_colour = toolkit_colour(skin::current_palette().fg);
  return ctx.text_edit(id, rect, text, options);
}

Rgba8 contrast_ink(const skin::Palette& palette, std::uint8_t alpha) {
  return colour_at_alpha(palette.dark ? toolkit::kOpaqueWhite : toolkit::opaque_rgb(0x0A1428), alpha);
}

// with_alpha expects a straight colour, so the premultiplication is undone first; otherwise a
// translucent colour would be darkened twice. White at half strength is stored as (128, 128, 128,
// 128) and has to go in as 255, not 128.
Rgba8 colour_at_alpha(Rgba8 colour, std::uint8_t alpha) {
  const auto straight = toolkit::unpremultiply(colour);
  return with_alpha(skin::Rgba8{straight[0], straight[1], straight[2], 255}, alpha);
}

namespace {

// A caption wider than max_width (> 0) gives up its letter spacing first and
// then size, never below 7 points: it keeps the size of the captions beside
// it as long as it can. A size is not exactly proportionally narrower (glyph
// advances round), so each step is measured again.
LabelLayout fitted_caption(toolkit::ToolkitContext& ctx, std::string_view caption, const toolkit::FontId& font,
                           Rgba8 colour, float spacing, float max_width) {
  LabelLayout layout = layout_spaced_label(ctx, caption, font, colour, spacing);
  // Reads `layout` by reference, so it judges the latest attempt. A max_width of 0 means no limit.
  auto too_wide = [&] { return max_width > 0 && label_size(layout).x > max_width; };
  if (!too_wide()) return layout;
  auto lay_out = [&](float size, float letter_spacing) {
    // The layout about to be replaced is released first, while the variable still holds it.
    release_label_layout(layout);
    layout = layout_spaced_label(ctx, caption, {font.family, size}, colour, letter_spacing);
  };
  // Shaped text skips the spacing step and goes straight to the smaller sizes.
  if (std::holds_alternative<PlainLabel>(layout)) {
    // The spacing follows every character.
    const auto characters = static_cast<float>(count_scalar_values(caption));
    // Shares the excess out over the characters: 8 points too wide with 10 characters takes 0.8
    // off each, so 1.6 becomes 0.8. The floor of 1 character avoids dividing by zero.
    spacing = std::max(0.0f, spacing - (label_size(layout).x - max_width) / std::max(characters, 1.0f));
    lay_out(font.size, spacing);
    // Sets `spacing` itself to 0, not just the argument, so the smaller sizes tried below are laid
    // out without spacing too.
    if (too_wide() && spacing > 0) lay_out(font.size, spacing = 0);
  }
  float size = font.size;
  // Stops after three attempts or at 7 points, so a very long caption can still come out wider
  // than max_width.
  for (int tries = 0; tries < 3 && too_wide() && size > 7; ++tries) {
    // Shrinks in proportion to the measured width: 9.5 points at 100 wide for 80 gives 7.6, while
    // for 60 it would be 5.7 and is raised to 7.
    size = std::max(7.0f, size * max_width / label_size(layout).x);
    lay_out(size, spacing);
  }
  return layout;
}

}  // namespace

Rect paint_small_caption(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view caption,
                         Vec2 top_left, float max_width) {
  const skin::Palette p = skin::current_palette();
  const Rgba8 colour = toolkit_colour(p.fg_dim);
  const toolkit::FontId font{"ui", 9.5f};
  LabelLayout layout = fitted_caption(ctx, caption, font, colour, 1.6f, max_width);
  const Vec2 size = label_size(layout);
  Vec2 at = top_left;
  // Centres shaped text on y + 6: a height of 14 starts 1 point above top_left. The returned
  // rectangle still starts at top_left and does not include this shift.
  if (std::holds_alternative<SharedShapedText>(layout)) at.y = top_left.y + 6 - size.y / 2;
  paint_label_layout(layout, painter, colour, at);
  return toolkit::rect_from_size(top_left, size);
}

toolkit::Response skin_icon_text_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& rect,
                                        IconKind icon, std::optional<std::string_view> label, bool enabled,
                                        bool selected, std::string_view id) {
  // Disabled, the button still senses hover, so the response can report it, but it cannot be
  // clicked.
  toolkit::Response r = ctx.interact(id, rect, enabled ? toolkit::Sense::Click : toolkit::Sense::Hover);
  const bool hot = r.hovered && enabled;
  if (hot) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  if (r.clicked) play_ui_sound(UiSound::Click);

  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = icon_text_button_radius(rect.height(), p.radius_scale);
  Rgba8 content;
  // Selection counts only while enabled, so a disabled button looks the same whether selected or
  // not.
  if (enabled && selected) {
    // Painted before the fill, so the button covers the middle of the glow and leaves its rim
    // showing.
    if (r.hovered) paint_glow_disc(painter, with_alpha(p.accent, 50), rect.centre(), 0.7f * rect.width());
    // The accent is darkened less under the pointer, so hovering brightens the button: a channel
    // of 200 goes from 124 to 144.
    const float k = r.hovered ? 0.72f : 0.62f;
    painter.fill_rounded_rect(rect, radius, {darkened(p.accent.r, k), darkened(p.accent.g, k), darkened(p.accent.b, k), 255});
    content = toolkit_colour(p.accent_fg);
  } else {
    painter.fill_rounded_rect(rect, radius, with_alpha(p.accent, hot ? 52 : 16));
    painter.stroke_rounded_rect(rect, radius, {1, with_alpha(p.accent_soft, !enabled ? 30 : r.hovered ? 170 : 70)},
                                toolkit::StrokeSide::Inside);
    content = !enabled ? with_alpha(p.fg_dim, 110) : r.hovered ? contrast_ink(p, 255) : with_alpha(p.fg, 225);
  }

  const Vec2 c = rect.centre();
  if (!label) {
    paint_icon(ctx, painter, icon, content, c, 16);
    return r;
  }
  // A 120-point button leaves 76 for the label. labelled_button_width adds 52, more than the 44
  // taken off here, so a label that sized its own button is not shrunk until the 190 limit comes
  // into play.
  LabelLayout text = layout_fitted_label(ctx, *label, {"ui", 13}, rect.width() - 44);
  const Vec2 size = label_size(text);
  // Uses the width after fitting, so icon and label are placed as one block around the text really
  // shown.
  const IconLabelPlacement at = place_icon_and_label(rect, size.x, interface_is_right_to_left());
  paint_icon(ctx, painter, icon, content, {at.icon_centre_x, c.y}, 16);
  paint_label_layout(text, painter, content, {at.label_x, c.y - size.y / 2});
  return r;
}

// The font has to match the one skin_icon_text_button starts from, or the width would be wrong for
// the label it draws.
float labelled_button_width(toolkit::ToolkitContext& ctx, std::string_view label) {
  return labelled_width_for(label_size(layout_label(ctx, label, {"ui", 13})).x);
}

bool toolbar_button(ToolbarPlacement& place, IconKind icon, std::optional<std::string_view> label, bool selected,
                    bool enabled, std::string_view id, std::string_view tooltip) {
  const float width = label ? labelled_button_width(place.ctx, *label) : 36.0f;
  // Taken before `right` moves. With right 800 and top 40 an icon-only button covers 764 to 800 by
  // 56 to 92, and the next one ends at 800 − 36 − 8 = 756.
  const Rect rect{{place.right - width, place.top + 16}, {place.right, place.top + 52}};
  place.right -= width + 8;
  const toolkit::Response r = skin_icon_text_button(place.ctx, place.painter, rect, icon, label, enabled, selected, id);
  // Registered whether or not the button is enabled.
  if (!tooltip.empty()) place.ctx.tooltip(id, tr(tooltip));
  return r.clicked;
}

void skin_option_row(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool& value, std::string_view label,
                     std::string_view id, float left, float top, float width) {
  // The whole row takes the click, label included, not just the box.
  const toolkit::Response r = ctx.interact(id, {{left, top}, {left + width, top + 24}}, toolkit::Sense::Click);
  if (r.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  if (r.clicked) {
    play_ui_sound(UiSound::Click);
    // Flipped before the box is painted, so the click's own frame already shows the new value.
    value = !value;
  }
  paint_check_box(painter, value, r.hovered, {left + 9, top + 12});
  const skin::Palette p = skin::current_palette();
  paint_fitted_text(ctx, painter, false, label, {"ui-light", 13}, left + 26, top + 12, width - 30, toolkit_colour(p.fg));
}

void paint_check_box(toolkit::Painter& painter, bool checked, bool hovered, Vec2 centre) {
  const skin::Palette p = skin::current_palette();
  const Rect square{centre - Vec2{7.5f, 7.5f}, centre + Vec2{7.5f, 7.5f}};
  const std::uint8_t radius = rounded_corner(4 * p.radius_scale);
  if (checked) {
    painter.fill_rounded_rect(square, radius, toolkit_colour(p.accent));
    // Offsets from the centre, in drawing order: left end, bottom corner, top right.
    const Vec2 tick[] = {centre + Vec2{-3.8f, 0.2f}, centre + Vec2{-1, 3}, centre + Vec2{4, -2.8f}};
    painter.polyline(tick, {1.8f, toolkit_colour(p.accent_fg)});
    return;
  }
  painter.stroke_rounded_rect(square, radius, {1.2f, with_alpha(p.accent_soft, hovered ? 200 : 90)},
                              toolkit::StrokeSide::Inside);
}

void scroll_rail(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& view, float& offset,
                 std::string_view id, float content_height, bool wheel_allowed) {
  const toolkit::PointerInput& pointer = ctx.input().pointer;
  const float h = view.height();
  // The pointer must also be inside the painter's clip, so a part of the view that is cut off does
  // not take the wheel. The wheel's y is subtracted: −40 moves the offset down by 40.
  if (wheel_allowed && pointer.position && view.contains(*pointer.position) &&
      intersect(view, painter.clip()).contains(*pointer.position))
    offset -= pointer.wheel.y;
  // Brings the offset into range before the thumb is placed, which also pulls it back when the
  // content has become shorter since the last frame.
  offset = clamp_scroll_offset(offset, h, content_height);
  auto rail = scroll_rail_geometry(view, content_height, offset);
  auto& drag = rail_drag();
  if (!rail) {
    // Ends a drag of this rail alone; another rail's drag shares the record and must survive.
    if (drag && drag->id == id) drag.reset();
    return;
  }
  const toolkit::Response r = ctx.interact(id, rail->strip, toolkit::Sense::ClickAndDrag);
  // The thumb follows the pointer from the press on, and a press beside it
  // pages at once, without waiting for a drag.
  if (r.pressed && pointer.position) {
    if (rail->thumb.contains(*pointer.position)) {
      // Notes where the thumb was grabbed and leaves the offset alone, so the thumb does not jump
      // under the pointer.
      drag = RailDrag{std::string(id), pointer.position->y};
    } else if (pointer.position->y < rail->thumb.min.y) {
      offset -= h;  // a page up
    } else if (pointer.position->y >= rail->thumb.max.y) {
      offset += h;
    }
  } else if (drag && drag->id == id) {
    // Letting go, or losing the pointer, ends the drag.
    if (!pointer.primary_down || !pointer.position) {
      drag.reset();
    } else {
      offset += scroll_offset_for_drag(*rail, pointer.position->y - drag->last_y);
      // Updated even when the offset is then clamped, so after pulling past an end the thumb moves
      // back as soon as the pointer turns round.
      drag->last_y = pointer.position->y;
    }
  }
  // A page or a drag can overshoot either end. The geometry is then worked out again, so that the
  // thumb is painted at the new offset and not one frame late.
  offset = clamp_scroll_offset(offset, h, content_height);
  rail = scroll_rail_geometry(view, content_height, offset);
  // Keeps the thumb bright while it is held, even if the pointer has slid off the strip.
  const bool dragged = drag && drag->id == id;
  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = rounded_corner(3 * p.radius_scale);
  painter.fill_rounded_rect(rail->track, radius, contrast_ink(p, 8));
  painter.fill_rounded_rect(rail->thumb, radius, with_alpha(p.accent_soft, r.hovered || dragged ? 170 : 80));
}

}  // namespace quobra
