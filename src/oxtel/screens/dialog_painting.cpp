/*
 * Paints the building blocks of a dialog card straight onto the painter it is given and keeps
 * nothing between frames. Paragraph text takes one of two routes: plain text goes to the toolkit's
 * own paragraph layout, while text that needs shaping is wrapped here and painted as one image per
 * line. Measuring and painting of paragraphs choose the route by the same test, so a caller can
 * size a card first and paint into it afterwards. Titles and single lines go through the label
 * layout instead, which handles letter spacing.
 */
#include "oxtel/screens/dialog_painting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "skin/skin_registry.h"
#include "util/saturating_cast.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra::dialog_paint {

namespace {

// Shared by measuring and painting, so both give the same height: three lines at size 12 take 3 ×
// 19.2 = 57.6 points.
constexpr float kShapedLineHeight = 1.6f;

// Words joined while the shaped line still fits; a word wider than the width
// stays whole on a line of its own.
std::vector<std::string> wrap_shaped(toolkit::ToolkitContext& ctx, std::string_view text, float size, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    // After the last word find gives npos, which min turns into the text's length; i then lands
    // one past the end and the loop stops.
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    i = end + 1;
    // Leading, doubled and trailing spaces give empty words, so they never reach a line.
    if (word.empty()) continue;
    if (line.empty()) {
      line = word;
      continue;
    }
    std::string candidate = line + " " + std::string(word);
    // The joined line is measured as a whole, with the font and size that paragraph later paints
    // it with. If shaping fails there is no width to compare, and the word is simply joined on.
    const auto shaped = shape_text_cached(ctx, candidate, FontKind{0}, size);
    if (shaped && shaped->size.x > width) {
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

std::uint8_t corner_byte(float v) {
  // Clamping before the cast keeps large values from wrapping: 300 gives 255, not 44.
  return static_cast<std::uint8_t>(std::clamp(saturating_round<int>(v), 0, 255));
}

void modal_panel(toolkit::Painter& painter, const toolkit::Rect& card) {
  const skin::Palette p = skin::current_palette();
  // The order matters: the glow lies under the card, and the border goes on last, over the
  // gradient's edge.
  paint_glow_disc(painter, with_alpha(p.accent, 40), card.centre(), 0.85f * card.width(), p.glow_strength);
  paint_gradient_rect(painter, card, toolkit_colour(p.dialog_top), toolkit_colour(p.dialog_bottom),
                      18 * p.radius_scale);
  painter.stroke_rounded_rect(card, corner_byte(18 * p.radius_scale), {1, with_alpha(p.accent_soft, 90)},
                              toolkit::StrokeSide::Inside);
}

// Paints nothing. Pass the width and size that paragraph will get, or the lines may break
// elsewhere and the height will differ.
float paragraph_height(toolkit::ToolkitContext& ctx, std::string_view text, float width, float size) {
  if (needs_shaping(text))
    return static_cast<float>(wrap_shaped(ctx, text, size, width).size()) * size * kShapedLineHeight;
  auto layout = ctx.layout_paragraph(text, {"ui-light", size}, {width, true, 1.45f});
  return layout ? layout->size.y : 0;
}

float paragraph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, toolkit::Rgba8 colour,
                float left, float top, float width, float size) {
  if (!needs_shaping(text)) {
    auto layout = ctx.layout_paragraph(text, {"ui-light", size}, {width, true, 1.45f});
    if (!layout) return 0;
    // An empty layout paints nothing but still reports its height below.
    if (!layout->empty()) painter.text(*layout, {left + (width - layout->size.x) / 2, top}, colour);
    return layout->size.y;
  }
  const float line_height = kShapedLineHeight * size;
  float y = top;
  for (const std::string& line : wrap_shaped(ctx, text, size, width)) {
    const auto shaped = shape_text_cached(ctx, line, FontKind{0}, size);
    if (shaped && shaped->texture) {
      const toolkit::Vec2 s = shaped->size;
      // Centred both ways in its line: at size 12 the line is 19.2 high, so an image 15 high
      // starts 2.1 below y. A word wider than the paragraph gets a negative offset and sticks out
      // equally on both sides.
      painter.image(shaped->texture,
                    toolkit::rect_from_size({left + (width - s.x) / 2, y + (line_height - s.y) / 2}, s),
                    {{0, 0}, {1, 1}}, colour);
    }
    // Advances even when the line could not be painted, so the result still matches
    // paragraph_height.
    y += line_height;
  }
  return y - top;
}

toolkit::Rect text_centred(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                           const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre,
                           float letter_spacing) {
  LabelLayout layout = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  toolkit::Vec2 size = label_size(layout);
  // A plain label is centred without one letter spacing, and the returned rectangle is narrower by
  // the same amount. The floor at zero covers text narrower than the spacing.
  if (std::holds_alternative<PlainLabel>(layout)) size.x = std::max(0.0f, size.x - letter_spacing);
  const toolkit::Vec2 top_left{centre.x - size.x / 2, centre.y - size.y / 2};
  paint_label_layout(layout, painter, colour, top_left);
  return toolkit::rect_from_size(top_left, size);
}

toolkit::Rect glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                         const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre, float letter_spacing,
                         toolkit::Rgba8 glow) {
  constexpr float kMaxWidth = 420;
  LabelLayout layout = layout_spaced_label(ctx, text, font, colour, letter_spacing);
  const float width = label_size(layout).x;
  if (width > kMaxWidth) {
    // A 600-point title gives k = 0.7, so size 20 becomes 14 and spacing 2 becomes 1.4. The font
    // stops at 7 points, so a very long title can stay wider than the limit.
    const float k = kMaxWidth / width;
    layout = layout_spaced_label(ctx, text, {font.family, std::max(font.size * k, 7.0f)}, colour, letter_spacing * k);
  }
  toolkit::Vec2 size = label_size(layout);
  if (std::holds_alternative<PlainLabel>(layout)) size.x = std::max(0.0f, size.x - letter_spacing);
  const toolkit::Vec2 p{centre.x - size.x / 2, centre.y - size.y / 2};

  const float strength = skin::current_palette().glow_strength;
  // Strengths of 1 and above leave the glow as it is, and so does a black glow, which keeps its
  // full alpha. Otherwise all four channels shrink together: 200 at strength 0.5 becomes 100, and
  // strength 0 brings alpha to 0, which skips the halo.
  if (strength < 1 && (glow.r || glow.g || glow.b)) {
    auto scale = [strength](std::uint8_t b) {
      return static_cast<std::uint8_t>(std::min(255.0f, std::max(0.0f, static_cast<float>(b) * strength + 0.5f)));
    };
    glow = {scale(glow.r), scale(glow.g), scale(glow.b), scale(glow.a)};
  }
  // Two rings of twelve copies, 30 degrees apart, at 2 and 4 points from the title. The title
  // itself is painted after them so that it stays on top.
  if (glow.a != 0)
    for (float distance : {2.0f, 4.0f})
      for (int i = 0; i < 12; ++i) {
        const float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / 12;
        paint_label_layout(layout, painter, glow, {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle)});
      }
  paint_label_layout(layout, painter, colour, p);
  return toolkit::rect_from_size(p, size);
}

bool close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top, float right,
                  bool escape_pressed) {
  const toolkit::Vec2 c{right - 26, top + 26};
  const toolkit::Rect square{{c.x - 13, c.y - 13}, {c.x + 13, c.y + 13}};
  // The button supplies the ink for the cross, so it has to run before the two strokes.
  const auto [response, ink] = skin_icon_button(ctx, painter, square, id);
  painter.line_segment({c.x - 5, c.y - 5}, {c.x + 5, c.y + 5}, {1.4f, ink});
  painter.line_segment({c.x - 5, c.y + 5}, {c.x + 5, c.y - 5}, {1.4f, ink});
  return response.clicked || escape_pressed;
}

void cover_tile(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& tile,
                const toolkit::TextureHandle& picture, std::string_view placeholder) {
  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = corner_byte(10 * p.radius_scale);
  painter.fill_rounded_rect(tile, radius, with_alpha(p.shade, 190));
  if (picture) {
    // White as the tint leaves the picture's own colours unchanged.
    painter.image(picture, {tile.min + toolkit::Vec2{1, 1}, tile.max - toolkit::Vec2{1, 1}}, {{0, 0}, {1, 1}},
                  toolkit::Rgba8{255, 255, 255, 255});
  } else {
    paragraph(ctx, painter, placeholder, toolkit_colour(p.fg_dim), tile.min.x + 12, tile.centre().y - 16,
              tile.width() - 24, 12);
  }
  // Last, so that neither the fill nor the picture covers the border.
  painter.stroke_rounded_rect(tile, radius, {1, with_alpha(p.accent_soft, 90)}, toolkit::StrokeSide::Inside);
}

}  // namespace quobra::dialog_paint
