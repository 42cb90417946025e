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
#include "window_kit/label_painting.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

toolkit::ParagraphStyle paragraph_style(float width, bool centred) { return {width, centred, 1.45f}; }

}  // namespace

bool primary_click_completed(const toolkit::ToolkitContext& ctx) { return ctx.input().pointer.primary_click; }

bool escape_pressed(const toolkit::ToolkitContext& ctx) { return ctx.escape_pressed(); }

void paint_modal_panel(toolkit::Painter& painter, const Rect& r) {
  const skin::Palette p = skin::current_palette();
  paint_glow_disc(painter, with_alpha(p.accent, 40), r.centre(), 0.85f * r.width());
  paint_gradient_rect(painter, r, toolkit_colour(p.dialog_top), toolkit_colour(p.dialog_bottom), 18 * p.radius_scale);
  painter.stroke_rounded_rect(r, corner_radius_byte(18 * p.radius_scale), {1, with_alpha(p.accent_soft, 90)},
                              toolkit::StrokeSide::Inside);
}

std::vector<std::string> wrap_shaped_text(std::string_view text, float size, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (line.empty()) {
      line = word;
      continue;
    }
    std::string candidate = fmt::format("{} {}", line, word);
    if (shape_text_run(candidate, 0, size).width > width) {
      lines.push_back(std::move(line));
      line = word;
    } else {
      line = std::move(candidate);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::shared_ptr<const std::vector<std::string>> wrapped_shaped_lines(std::string_view text, float size, float width) {
  struct Entry {
    std::string text;
    std::uint32_t size_bits, width_bits;
    std::shared_ptr<const std::vector<std::string>> lines;
  };
  // Shaping every candidate line of a long statement costs tens of
  // milliseconds, too much for each frame; the window thread keeps the last few.
  thread_local std::vector<Entry> kept;
  thread_local std::size_t kept_bytes = 0;
  constexpr std::size_t kByteBudget = 4u << 20;
  const auto size_bits = std::bit_cast<std::uint32_t>(size), width_bits = std::bit_cast<std::uint32_t>(width);
  for (const Entry& e : kept)
    if (e.size_bits == size_bits && e.width_bits == width_bits && e.text == text) return e.lines;
  auto lines = std::make_shared<const std::vector<std::string>>(wrap_shaped_text(text, size, width));
  if (text.size() > kByteBudget) return lines;  // too large to keep: wrapped each time
  while (!kept.empty() && (kept.size() >= kWrappedParagraphsKept || kept_bytes + text.size() > kByteBudget)) {
    kept_bytes -= kept.front().text.size();
    kept.erase(kept.begin());
  }
  kept.push_back({std::string(text), size_bits, width_bits, lines});
  kept_bytes += text.size();
  return lines;
}

float measure_paragraph_height(toolkit::ToolkitContext& ctx, std::string_view text, float width, float size) {
  if (needs_shaping(text)) return static_cast<float>(wrapped_shaped_lines(text, size, width)->size()) * size * 1.6f;
  const auto layout = ctx.layout_paragraph(text, {"ui-light", size}, paragraph_style(width, false));
  return layout ? layout->size.y : 0;
}

float paint_paragraph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, Rgba8 colour,
                      float left, float top, float width, float size) {
  if (!needs_shaping(text)) {
    auto block = ctx.layout_paragraph(text, {"ui-light", size}, paragraph_style(width, true));
    if (!block) return 0;
    if (!block->empty()) painter.text(*block, {left + width / 2 - block->size.x / 2, top}, colour);
    return block->size.y;
  }
  const float line_height = 1.6f * size;
  const auto lines = wrapped_shaped_lines(text, size, width);
  float y = top;
  for (const std::string& line : *lines) {
    SharedShapedText shaped = shape_text_cached(ctx, line, 0, size);
    if (shaped && shaped->texture) {
      const Vec2 s = shaped->size;
      painter.image(shaped->texture, toolkit::rect_from_size({left + (width - s.x) / 2, y + (line_height - s.y) / 2}, s),
                    {{0, 0}, {1, 1}}, colour);
    }
    y += line_height;
  }
  return static_cast<float>(lines->size()) * line_height;
}

LabelLayout fit_label_to_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                               Rgba8 colour, float letter_spacing, float maximum) {
  LabelLayout first = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  const float w = label_size(first).x;
  if (!(w > maximum)) return first;
  const float k = maximum / w;
  LabelLayout second =
      layout_spaced_label(ctx, text, {font.family, std::max(font.size * k, 7.0f)}, colour, letter_spacing * k);
  release_label_layout(first);
  return second;
}

Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      const toolkit::FontId& font, Rgba8 colour, float cx, float cy, float letter_spacing, Rgba8 glow) {
  LabelLayout layout = fit_label_to_width(ctx, text, font, colour, letter_spacing, 420);
  glow = glow_scaled(glow, skin::current_palette().glow_strength);
  Vec2 size = label_size(layout);
  const auto* plain = std::get_if<PlainLabel>(&layout);
  // A laid-out line ends with one letter spacing too many; the title is
  // centred on its letters.
  if (plain) size.x -= letter_spacing;
  const Vec2 p{cx - size.x / 2, cy - size.y / 2};
  if (glow.a != 0) {
    for (float ring : {2.0f, 4.0f})
      for (int i = 0; i < 12; ++i) {
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 12;
        paint_label_layout(layout, painter, glow, p + Vec2{std::cos(angle), std::sin(angle)} * ring);
      }
  }
  paint_label_layout(layout, painter, plain ? plain->colour : colour, p);
  release_label_layout(layout);
  return toolkit::rect_from_size(p, size);
}

bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right) {
  return paint_close_button(ctx, painter, id, top, right, escape_pressed(ctx));
}

bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right, bool escape) {
  const Vec2 centre{right - 26, top + 26};
  auto [response, colour] = skin_icon_button(ctx, painter, {centre - Vec2{13, 13}, centre + Vec2{13, 13}}, id);
  painter.line_segment(centre + Vec2{-5, -5}, centre + Vec2{5, 5}, {1.4f, colour});
  painter.line_segment(centre + Vec2{-5, 5}, centre + Vec2{5, -5}, {1.4f, colour});
  return response.clicked || escape;
}

bool paint_link_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       std::string_view id, float cx, float cy, float width) {
  const Rect area{{cx - width / 2, cy - 11}, {cx + width / 2, cy + 11}};
  const toolkit::Response r = ctx.interact(id, toolkit::intersect(area, painter.clip()), toolkit::Sense::Click);
  const skin::Palette p = skin::current_palette();
  if (r.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const Rect drawn =
      paint_text_anchored(ctx, painter, true, text, {"ui", 13}, cx, cy, toolkit_colour(r.hovered ? p.fg : p.accent_soft));
  painter.line_segment({drawn.min.x, drawn.max.y + 1}, {drawn.max.x, drawn.max.y + 1},
                       {1, with_alpha(p.accent_soft, 120)});
  return r.clicked;
}

bool paint_sound_link(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      std::string_view id, float x, float y, const skin::Palette& palette) {
  constexpr Rgba8 kShadow{0, 0, 0, 96};
  LabelLayout layout = layout_label(ctx, text, toolkit::FontId{"ui", 13});
  const Vec2 size = label_size(layout);
  const Rect area{{x - 3, y - 3}, {x + size.x + 3, y + size.y + 3}};
  const toolkit::Response response =
      ctx.interact(id, toolkit::intersect(area, painter.clip()), toolkit::Sense::Click);
  if (response.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const skin::Rgba8 c = response.hovered ? palette.fg : palette.accent_soft;
  paint_label_layout(layout, painter, kShadow, Vec2{x, y} + Vec2{0, 1.6f});
  paint_label_layout(layout, painter, toolkit_colour(c), {x, y});
  const bool shaped = std::holds_alternative<SharedShapedText>(layout);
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
  return toolkit::rect_from_size(top_left, size);
}

Rect paint_spaced_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                                const toolkit::FontId& font, Rgba8 colour, float x, float y, float letter_spacing) {
  LabelLayout layout = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  Vec2 size = label_size(layout);
  // A laid-out line ends with one letter spacing too many.
  if (std::holds_alternative<PlainLabel>(layout)) size.x = std::max(0.0f, size.x - letter_spacing);
  const Vec2 top_left{x - size.x / 2, y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  release_label_layout(layout);
  return toolkit::rect_from_size(top_left, size);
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
  painter.stroke_rounded_rect(r, radius, {1, with_alpha(p.accent_soft, 90)}, toolkit::StrokeSide::Inside);
}

void paint_check_badge(toolkit::Painter& painter, Rgba8 colour, float cx, float cy) {
  painter.stroke_circle({cx, cy}, 26, {3, colour});
  const Vec2 tick[] = {{cx - 11, cy}, {cx - 3, cy + 8}, {cx + 12, cy - 9}};
  painter.polyline(tick, {3, colour});
}

}  // namespace quobra
