/*
 * Paints the shared widgets straight into the painter and keeps nothing between frames. A single
 * line is laid out as a label, measured, placed from its size and painted, while paragraphs go
 * through the text block functions, whose measuring and painting must be given the same font and
 * width. Clickable pieces hand their area and id to the context, choose their colours from the
 * response and report the click from the same call.
 */
#include "window_kit/painted_widgets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <variant>

#include <fmt/format.h>

#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "textshape/text_shaper.h"
#include "util/display_text.h"
#include "window_kit/label_painting.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/text_block.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

}  // namespace

bool primary_click_completed(const toolkit::ToolkitContext& ctx) { return ctx.input().pointer.primary_click; }

bool escape_pressed(const toolkit::ToolkitContext& ctx) { return ctx.escape_pressed(); }

void paint_modal_panel(toolkit::Painter& painter, const Rect& r) {
  const skin::Palette p = skin::current_palette();
  // Painted first, so that the panel lies over it and the glow shows around the edges. A panel 400
  // wide passes 0.85 × 400 = 340 here.
  paint_glow_disc(painter, with_alpha(p.accent, 40), r.centre(), 0.85f * r.width());
  paint_gradient_rect(painter, r, toolkit_colour(p.dialog_top), toolkit_colour(p.dialog_bottom), 18 * p.radius_scale);
  // Takes the same scaled radius as the gradient, so the outline follows the panel's corners under
  // every skin.
  painter.stroke_rounded_rect(r, corner_radius_byte(18 * p.radius_scale), {1, with_alpha(p.accent_soft, 90)},
                              toolkit::StrokeSide::Inside);
}

float measure_paragraph_height(toolkit::ToolkitContext& ctx, std::string_view text, float width, float size) {
  // Names the same font and size as paint_paragraph; if the two differed, text could wrap
  // differently and no longer fill the height reserved for it.
  return measure_text_block(ctx, text, {"ui-light", size}, width);
}

float paint_paragraph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, Rgba8 colour,
                      float left, float top, float width, float size) {
  return paint_text_block(ctx, painter, text, {"ui-light", size}, colour, left, top, width, BlockAlignment::Centre);
}

namespace {
constexpr float kErrorBandSize = 11.5f;
constexpr float kErrorBandGap = 6;
}  // namespace

float error_band_height(toolkit::ToolkitContext& ctx, const std::optional<std::string>& message, float width) {
  if (!message) return 0;
  // Measures the text after its control characters are replaced, as it will be painted, since the
  // replacement can change where lines wrap.
  return measure_paragraph_height(ctx, terminal_safe_text(*message, TerminalTextMode::Statement), width,
                                  kErrorBandSize) +
         kErrorBandGap;
}

void paint_error_band(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                      const std::optional<std::string>& message, float left, float width, float buttons_top) {
  if (!message) return;
  // The height already holds the gap. One line takes 11.5 × 1.45 + 6 = 22.675 points, so with the
  // buttons at 300 it starts at 277.325 and ends at 294.
  const float height = error_band_height(ctx, message, width);
  // Messages quote names from the files, archives and packages involved.
  paint_paragraph(ctx, painter, terminal_safe_text(*message, TerminalTextMode::Statement),
                  toolkit_colour(skin::current_palette().danger_text), left, buttons_top - height, width, kErrorBandSize);
}

// Lays the text out once to learn its width and, if that is too wide, again with size and spacing
// scaled by maximum / width. A title 600 wide at size 20 and spacing 2, with 420 allowed, gets the
// factor 0.7, so size 14 and spacing 1.4. At the floor of 7 points the result can still be wider
// than maximum. The caller owns the layout returned and releases it.
LabelLayout fit_label_to_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                               Rgba8 colour, float letter_spacing, float maximum) {
  LabelLayout first = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  const float w = label_size(first).x;
  // Negated so that a width that is not a number also keeps the first layout instead of giving a
  // useless factor.
  if (!(w > maximum)) return first;
  const float k = maximum / w;
  LabelLayout second =
      layout_spaced_label(ctx, text, {font.family, std::max(font.size * k, 7.0f)}, colour, letter_spacing * k);
  // Only the second layout is handed on, so the first has to be released here.
  release_label_layout(first);
  return second;
}

Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      const toolkit::FontId& font, Rgba8 colour, float cx, float cy, float letter_spacing, Rgba8 glow) {
  LabelLayout layout = fit_label_to_width(ctx, text, font, colour, letter_spacing, 420);
  glow = glow_scaled(glow, skin::current_palette().glow_strength);
  Vec2 size = label_size(layout);
  // Points into layout, so layout must not be released or assigned anew before the last use of
  // plain below.
  const auto* plain = std::get_if<PlainLabel>(&layout);
  // A laid-out line ends with one letter spacing too many; the title is
  // centred on its letters.
  if (plain) size.x -= letter_spacing;
  const Vec2 p{cx - size.x / 2, cy - size.y / 2};
  // With an alpha of 0 the copies would be invisible, so the 24 extra paintings are skipped.
  if (glow.a != 0) {
    for (float ring : {2.0f, 4.0f})
      for (int i = 0; i < 12; ++i) {
        // Twelve copies stand 30 degrees apart on each ring. For i = 3 the angle is a quarter
        // turn, which moves the copy on the inner ring by (0, 2).
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 12;
        paint_label_layout(layout, painter, glow, p + Vec2{std::cos(angle), std::sin(angle)} * ring);
      }
  }
  // Painted last, to lie over its glow. A plain label takes the colour kept in its layout, a
  // shaped one the colour passed in.
  paint_label_layout(layout, painter, plain ? plain->colour : colour, p);
  release_label_layout(layout);
  // Covers the label only; the glow reaches up to 4 points beyond it.
  return toolkit::rect_from_size(p, size);
}

bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right) {
  return paint_close_button(ctx, painter, id, top, right, escape_pressed(ctx));
}

bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right, bool escape) {
  // For top 0 and right 500 the centre is (474, 26) and the clickable square runs from (461, 13)
  // to (487, 39).
  const Vec2 centre{right - 26, top + 26};
  auto [response, colour] = skin_icon_button(ctx, painter, {centre - Vec2{13, 13}, centre + Vec2{13, 13}}, id);
  painter.line_segment(centre + Vec2{-5, -5}, centre + Vec2{5, 5}, {1.4f, colour});
  painter.line_segment(centre + Vec2{-5, 5}, centre + Vec2{5, -5}, {1.4f, colour});
  return response.clicked || escape;
}

bool paint_link_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       std::string_view id, float cx, float cy, float width) {
  const Rect area{{cx - width / 2, cy - 11}, {cx + width / 2, cy + 11}};
  // Cut to the clip, so a part of the link that is scrolled out of view does not react. Asked
  // before painting, because the colour depends on the hover.
  const toolkit::Response r = ctx.interact(id, toolkit::intersect(area, painter.clip()), toolkit::Sense::Click);
  const skin::Palette p = skin::current_palette();
  if (r.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const Rect drawn =
      paint_text_anchored(ctx, painter, true, text, {"ui", 13}, cx, cy, toolkit_colour(r.hovered ? p.fg : p.accent_text));
  // Follows the rectangle of the text as painted, not the width of the clickable area, which may
  // be larger.
  painter.line_segment({drawn.min.x, drawn.max.y + 1}, {drawn.max.x, drawn.max.y + 1},
                       {1, with_alpha(p.accent_soft, 120)});
  return r.clicked;
}

bool paint_sound_link(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      std::string_view id, float x, float y, const skin::Palette& palette) {
  constexpr Rgba8 kShadow{0, 0, 0, 96};
  LabelLayout layout = layout_label(ctx, text, toolkit::FontId{"ui", 13});
  const Vec2 size = label_size(layout);
  // Three points more than the text on every side: a label of 60 × 16 reacts over 66 × 22.
  const Rect area{{x - 3, y - 3}, {x + size.x + 3, y + size.y + 3}};
  const toolkit::Response response =
      ctx.interact(id, toolkit::intersect(area, painter.clip()), toolkit::Sense::Click);
  if (response.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const skin::Rgba8 c = response.hovered ? palette.fg : palette.accent_text;
  // The shadow goes first and 1.6 points lower, so the coloured text covers most of it.
  paint_label_layout(layout, painter, kShadow, Vec2{x, y} + Vec2{0, 1.6f});
  paint_label_layout(layout, painter, toolkit_colour(c), {x, y});
  const bool shaped = std::holds_alternative<SharedShapedText>(layout);
  // A shaped label is underlined 5 points above the bottom of its box, a plain one at the bottom
  // itself: with y 100 and a height of 22, at 117 or at 122.
  const float underline = shaped ? y + size.y - 5 : y + size.y;
  painter.line_segment({x, underline}, {x + size.x, underline},
                       toolkit::Stroke{1, with_alpha(c, response.hovered ? 200 : 70)});
  if (!response.clicked) return false;
  play_ui_sound(UiSound::Click);
  return true;
}

Rect paint_text_anchored(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred, std::string_view text,
                         const toolkit::FontId& font, float x, float y, Rgba8 colour) {
  LabelLayout layout = layout_label(ctx, text, font);
  const Vec2 size = label_size(layout);
  const Vec2 top_left{centred ? x - size.x / 2 : x, y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  release_label_layout(layout);
  // Lets callers place things against the text as laid out, as paint_link_button does with its
  // underline.
  return toolkit::rect_from_size(top_left, size);
}

Rect paint_spaced_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                const toolkit::FontId& font, Rgba8 colour, float x, float y, float letter_spacing) {
  LabelLayout layout = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  Vec2 size = label_size(layout);
  // A laid-out line ends with one letter spacing too many.
  if (std::holds_alternative<PlainLabel>(layout)) size.x = std::max(0.0f, size.x - letter_spacing);
  // Centres on the corrected width, kept at 0 or more above: for an empty text, taking the spacing
  // away would otherwise give a negative width and a rectangle turned inside out.
  const Vec2 top_left{x - size.x / 2, y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  release_label_layout(layout);
  return toolkit::rect_from_size(top_left, size);
}

Rect paint_cut_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                             const toolkit::FontId& font, Rgba8 colour, float x, float y, float max_width) {
  // Passes no letter spacing, so the cut text is laid out with the default of 0.
  return paint_spaced_text_centered(ctx, painter, cut_spaced_label_text(ctx, text, font, max_width), font, colour, x,
                                    y);
}

Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                         const toolkit::FontId& font, Rgba8 colour, float x, float y) {
  return paint_text_anchored(ctx, painter, true, text, font, x, y, colour);
}

Rect paint_text_centered_owned(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string text,
                               const toolkit::FontId& font, Rgba8 colour, float x, float y) {
  return paint_text_anchored(ctx, painter, true, text, font, x, y, colour);
}

void paint_cover_tile(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& r,
                      const toolkit::TextureHandle& picture, std::string_view placeholder) {
  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = corner_radius_byte(10 * p.radius_scale);
  painter.fill_rounded_rect(r, radius, with_alpha(p.shade, 190));
  if (picture)
    painter.image(picture, {r.min + Vec2{1, 1}, r.max - Vec2{1, 1}}, {{0, 0}, {1, 1}}, toolkit::kOpaqueWhite);
  else
    paint_paragraph(ctx, painter, placeholder, toolkit_colour(p.fg_dim), r.min.x + 12, r.centre().y - 16,
                    r.width() - 24, 12);
  // Drawn after the picture, whose inset of 1 leaves the border its room. A placeholder starts 16
  // points above the middle whatever its length, so two lines of 12 × 1.45, 34.8 points in all,
  // stand nearly centred.
  painter.stroke_rounded_rect(r, radius, {1, with_alpha(p.accent_soft, 90)}, toolkit::StrokeSide::Inside);
}

void paint_check_badge(toolkit::Painter& painter, Rgba8 colour, float cx, float cy) {
  painter.stroke_circle({cx, cy}, 26, {3, colour});
  // From the left end down to the corner and up to the right end. The farthest point, (12, -9), is
  // 15 from the centre and so well inside the circle of 26.
  const Vec2 tick[] = {{cx - 11, cy}, {cx - 3, cy + 8}, {cx + 12, cy - 9}};
  painter.polyline(tick, {3, colour});
}

}  // namespace quobra
