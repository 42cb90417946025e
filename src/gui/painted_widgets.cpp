/*
 * Paints the shared parts of the modal dialogs from the palette current at that moment. Text takes
 * one of two paths: plain text goes to the toolkit's paragraph layout, while text that needs
 * shaping is wrapped here word by word and painted as one tinted image per line. Measuring and
 * painting use the same wrapping and line heights, so a dialog can reserve space first and paint
 * afterwards. Wrapped lines come from a small process-wide cache, and single-line labels release
 * their layout once painted.
 */
#include "gui/painted_widgets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <mutex>
#include <numbers>

#include <fmt/format.h>

#include "gui/label_painting.h"
#include "gui/skin_buttons.h"
#include "gui/skinned_primitives.h"
#include "gui/toolkit_colour.h"
#include "skin/skin_registry.h"
#include "textshape/text_shaper.h"
#include "util/saturating_cast.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

namespace {

// Rounds, then clamps to what a byte holds: a scale of 0.5 turns a corner of 18 into 9, while a
// scale of 20 would give 360 and ends at 255.
std::uint8_t corner_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(saturating_round<int>(v), 0, 255));
}

// Both are multiples of the font size. A measuring function and its painting partner must use the
// same one, or the reserved height no longer matches the painted text.
constexpr float kPlainLineHeight = 1.45f;
constexpr float kShapedLineHeight = 1.6f;

toolkit::SharedTextLayout plain_paragraph(toolkit::ToolkitContext& ctx, std::string_view text, float width,
                                          float size) {
  return ctx.layout_paragraph(text, {"ui-light", size}, {width, true, kPlainLineHeight});
}

// Strengths of 1 or more leave the glow as it is, and so does black, whose alpha would otherwise
// fade. Below 1 all four bytes shrink, alpha included: 200 at strength 0.25 becomes 50.
Rgba8 scaled_glow(Rgba8 glow, float strength) {
  if (!(strength < 1) || (glow.r == 0 && glow.g == 0 && glow.b == 0)) return glow;
  auto scale = [strength](std::uint8_t b) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(b) * strength + 0.5f, 0.0f, 255.0f));
  };
  return {scale(glow.r), scale(glow.g), scale(glow.b), scale(glow.a)};
}

}  // namespace

// The order matters: the card covers the middle of the disc, and the outline goes over the card's
// edge, on its inner side. Fill and outline both take 18 × radius_scale as corner, so they follow
// the same curve.
void paint_modal_panel(toolkit::Painter& painter, const Rect& rect) {
  const skin::Palette p = skin::current_palette();
  paint_glow_disc(painter, with_alpha(p.accent, 40), rect.centre(), 0.85f * rect.width(), p.glow_strength);
  paint_gradient_rect(painter, rect, toolkit_colour(p.dialog_top), toolkit_colour(p.dialog_bottom),
                      18 * p.radius_scale);
  painter.stroke_rounded_rect(rect, corner_byte(18 * p.radius_scale), {1, with_alpha(p.accent_soft, 90)},
                              toolkit::StrokeSide::Inside);
}

namespace {

// Wrapping shapes every candidate line, which for a long statement costs far
// more than a frame; the lines of the last few texts are kept, keyed by text,
// size and width, so a dialog that shows the same statement every frame wraps
// it once. Window thread; the lock only keeps the cache whole.
class WrappedLinesCache {
 public:
  // Gives a copy of the lines, so a caller's result survives a later eviction. wrap runs while the
  // lock is held and must not call back into this cache, since the mutex is not recursive.
  template <class Wrap>
  std::vector<std::string> get(std::string_view text, float size, float width, Wrap&& wrap) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // Sizes and widths are compared exactly, so a dialog whose width changes by a fraction of a
      // point wraps its text anew.
      if (it->size == size && it->width == width && it->text == text) {
        // Moves the hit to the front without copying it; the back is therefore the entry unused
        // for longest, the one dropped when a ninth arrives.
        entries_.splice(entries_.begin(), entries_, it);
        return entries_.front().lines;
      }
    }
    entries_.push_front({std::string(text), size, width, wrap()});
    if (entries_.size() > kEntries) entries_.pop_back();
    return entries_.front().lines;
  }

 private:
  static constexpr std::size_t kEntries = 8;
  struct Entry {
    std::string text;
    float size, width;
    std::vector<std::string> lines;
  };
  std::mutex mutex_;
  std::list<Entry> entries_;
};

WrappedLinesCache& wrapped_lines_cache() {
  static WrappedLinesCache cache;
  return cache;
}

// Greedy wrapping: a word joins the current line if the joined text, shaped as a whole, is no
// wider than the width. With "a b c", where "a b" fits and "a b c" does not, the lines are "a b"
// and "c". Only the space character separates words.
std::vector<std::string> wrap_shaped_text_uncached(std::string_view text, float size, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  // The equality lets a trailing space or an empty text run one last round with an empty word;
  // start then passes the end and the loop stops.
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    start = end + 1;
    // Runs of spaces give empty words, so they shrink to the single space put in when words are
    // joined.
    if (word.empty()) continue;
    // The first word of a line is taken unmeasured, which is how an overlong word keeps a line of
    // its own.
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

}  // namespace

std::vector<std::string> wrap_shaped_text(std::string_view text, float size, float width) {
  return wrapped_lines_cache().get(text, size, width, [&] { return wrap_shaped_text_uncached(text, size, width); });
}

// Shaped text needs no painting to be measured: three wrapped lines at size 10 take 3 × 10 × 1.6 =
// 48.
float measure_paragraph_height(toolkit::ToolkitContext& ctx, std::string_view text, float width, float size) {
  if (needs_shaping(text)) return static_cast<float>(wrap_shaped_text(text, size, width).size()) * size * kShapedLineHeight;
  return plain_paragraph(ctx, text, width, size)->size.y;
}

float paint_paragraph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, Rgba8 colour,
                      float left, float top, float width, float size) {
  if (!needs_shaping(text)) {
    auto layout = plain_paragraph(ctx, text, width, size);
    if (!layout->empty()) painter.text(*layout, {left + width / 2 - layout->size.x / 2, top}, colour);
    return layout->size.y;
  }
  const float line_height = kShapedLineHeight * size;
  float y = top;
  std::vector<std::string> lines = wrap_shaped_text(text, size, width);
  for (const std::string& line : lines) {
    SharedShapedText shaped = shape_text_cached(ctx, line, 0, size);
    // A line without a texture paints nothing but still takes its height, so the result agrees
    // with measure_paragraph_height.
    if (shaped && shaped->texture) {
      const Vec2 s = shaped->size;
      // Centres the image both ways in its line band: with left 20, width 200 and an image 120
      // wide, it starts at 60.
      painter.image(shaped->texture, toolkit::rect_from_size({left + (width - s.x) / 2, y + (line_height - s.y) / 2}, s),
                    {{0, 0}, {1, 1}}, colour);
    }
    y += line_height;
  }
  return static_cast<float>(lines.size()) * line_height;
}

float measure_text_block(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                         float width) {
  if (needs_shaping(text))
    return static_cast<float>(wrap_shaped_text(text, font.size, width).size()) * font.size * kShapedLineHeight;
  return ctx.layout_paragraph(text, font, {width, false, kPlainLineHeight})->size.y;
}

float paint_text_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       const toolkit::FontId& font, Rgba8 colour, float left, float top, float width) {
  // The plain path starts at left itself, unlike paint_paragraph, which centres the laid-out text
  // in the width.
  if (!needs_shaping(text)) {
    auto layout = ctx.layout_paragraph(text, font, {width, false, kPlainLineHeight});
    if (!layout->empty()) painter.text(*layout, {left, top}, colour);
    return layout->size.y;
  }
  const float line_height = kShapedLineHeight * font.size;
  const FontKind kind = font_kind_of(font.family);
  float y = top;
  std::vector<std::string> lines = wrap_shaped_text(text, font.size, width);
  for (const std::string& line : lines) {
    SharedShapedText shaped = shape_text_cached(ctx, line, kind, font.size);
    if (shaped && shaped->texture) {
      const Vec2 s = shaped->size;
      painter.image(shaped->texture, toolkit::rect_from_size({left + (width - s.x) / 2, y + (line_height - s.y) / 2}, s),
                    {{0, 0}, {1, 1}}, colour);
    }
    y += line_height;
  }
  return static_cast<float>(lines.size()) * line_height;
}

LabelLayout fit_label_to_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                               Rgba8 colour, float letter_spacing, float max_width) {
  LabelLayout first = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  const float width = label_size(first).x;
  if (!(width > max_width)) return first;
  const float k = max_width / width;
  LabelLayout second =
      layout_spaced_label(ctx, text, {font.family, std::max(font.size * k, 7.0f)}, colour, letter_spacing * k);
  release_label_layout(first);
  return second;
}

Rect paint_glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                      const toolkit::FontId& font, Rgba8 colour, float cx, float cy, float letter_spacing, Rgba8 glow) {
  LabelLayout layout = fit_label_to_width(ctx, text, font, colour, letter_spacing, 420);
  glow = scaled_glow(glow, skin::current_palette().glow_strength);
  Vec2 size = label_size(layout);
  // The spacing after the last letter is not part of what the eye centres on.
  if (const auto* plain = std::get_if<PlainLabel>(&layout); plain && plain->layout && !plain->layout->empty())
    size.x = std::max(0.0f, size.x - letter_spacing * (plain->layout->font.size / font.size));
  const Vec2 p{cx - size.x / 2, cy - size.y / 2};
  if (glow.a != 0) {
    for (float distance : {2.0f, 4.0f}) {
      for (int i = 0; i < 12; ++i) {
        const float theta = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 12;
        paint_label_layout(layout, painter, glow, p + Vec2{std::cos(theta), std::sin(theta)} * distance);
      }
    }
  }
  // A plain label brings its colour in its layout; other kinds are tinted with the colour passed
  // in.
  const Rgba8 own = std::holds_alternative<PlainLabel>(layout) ? std::get<PlainLabel>(layout).colour : colour;
  paint_label_layout(layout, painter, own, p);
  release_label_layout(layout);
  return toolkit::rect_from_size(p, size);
}

// For top 0 and right 400 the centre is (374, 26) and the square spans 361 to 387 across. Escape
// is only read here, not used up, so two close buttons painted in one frame both answer it.
bool paint_close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top,
                        float right) {
  const Vec2 c{right - 26, top + 26};
  const Rect square{c - Vec2{13, 13}, c + Vec2{13, 13}};
  auto [response, colour] = skin_icon_button(ctx, painter, square, id);
  painter.line_segment(c + Vec2{-5, -5}, c + Vec2{5, 5}, {1.4f, colour});
  painter.line_segment(c + Vec2{-5, 5}, c + Vec2{5, -5}, {1.4f, colour});
  return response.clicked || ctx.escape_pressed();
}

Rect paint_text_anchored(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, bool centred, std::string_view text,
                         const toolkit::FontId& font, float x, float y, Rgba8 colour) {
  LabelLayout layout = layout_label(ctx, text, font);
  const Vec2 size = label_size(layout);
  const Vec2 top_left{centred ? x - size.x / 2 : x, y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  // Released only after painting, which still needs it; the size was copied out before.
  release_label_layout(layout);
  return toolkit::rect_from_size(top_left, size);
}

Rect paint_text_centered(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                         const toolkit::FontId& font, Rgba8 colour, float x, float y) {
  return paint_text_anchored(ctx, painter, true, text, font, x, y, colour);
}

// Takes the string by value, so a caller can pass a temporary; it lives until the painting call
// returns.
Rect paint_text_centered_owned(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string text,
                               const toolkit::FontId& font, Rgba8 colour, float x, float y) {
  return paint_text_anchored(ctx, painter, true, text, font, x, y, colour);
}

void paint_check_badge(toolkit::Painter& painter, Rgba8 colour, float cx, float cy) {
  painter.stroke_circle({cx, cy}, 26, {3, colour});
  // Down is positive y, so the middle point is the low corner of the mark. Its farthest point,
  // (12, -9), lies 15 from the centre, well inside the ring.
  const std::array<Vec2, 3> mark{Vec2{cx - 11, cy}, Vec2{cx - 3, cy + 8}, Vec2{cx + 12, cy - 9}};
  painter.polyline(mark, {3, colour});
}

}  // namespace quobra
