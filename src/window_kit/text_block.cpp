/*
 * Measures and paints wrapped text along one of two routes, chosen by needs_shaping: the toolkit's
 * own paragraph layout, or lines wrapped here and painted as one texture each. On the shaped route
 * wrapped_block_lines hands out the lines from a small per-thread store and calls wrap_text_block
 * when they are not there. Measuring and painting must take the same route with the same line
 * height, or the height a caller reserves would differ from the height painted.
 */
#include "window_kit/text_block.h"

#include <algorithm>
#include <bit>

#include "window_kit/label_layout.h"

namespace quobra {

namespace {

constexpr float kPlainLineHeight = 1.45f;
// A multiple of the font size, used by both measuring and painting: at size 20 each shaped line
// takes 32, so three lines take 96.
constexpr float kShapedLineHeight = 1.6f;

std::string_view without_trailing_spaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The shaper lays a line holding Arabic out right to left and any other
// left to right; a line whose paragraph runs the other way says so.
std::string line_for_shaper(std::string_view line, TextDirection direction) {
  const TextDirection shaper_would = is_right_to_left_line(line) ? TextDirection::RightToLeft : TextDirection::LeftToRight;
  // An empty line gets no direction marks, so it stays empty and painting can skip it.
  if (line.empty() || shaper_would == direction) return std::string(line);
  return with_direction(line, direction);
}

// Fills lines greedily: start is where the open line begins and last_fit the latest break seen.
// With breaks at 3 and 6 in "aa bb cc" and room for "aa bb" only, the test fails at the end, 8;
// the line up to 6 is stored without its space, and "cc" becomes the last line.
void wrap_paragraph(std::string_view paragraph, FontKind kind, float size, float width, std::vector<BlockLine>& out) {
  const TextDirection direction = first_strong_direction(paragraph);
  auto fits = [&](std::string_view line) {
    // Measures the very string that would be stored, direction marks included. A line exactly as
    // wide as the width fits.
    return !(shape_text_run(line_for_shaper(line, direction), kind, size).width > width);
  };
  std::vector<std::size_t> ends = line_start_offsets(paragraph);
  // The paragraph's end counts as a last break, so the final word is measured too.
  ends.push_back(paragraph.size());
  std::size_t start = 0, last_fit = 0;
  for (std::size_t end : ends) {
    // Without the first test a word too wide for the width would close an empty line before it.
    // Such a word stays in the open line until the next break closes it. Trailing spaces are left
    // out of the measure, so they cannot push a word to the next line.
    if (last_fit > start && !fits(without_trailing_spaces(paragraph.substr(start, end - start)))) {
      out.push_back({line_for_shaper(without_trailing_spaces(paragraph.substr(start, last_fit - start)), direction),
                     direction});
      start = last_fit;
    }
    last_fit = end;
  }
  // Runs for every paragraph, so an empty one still gives one empty line.
  out.push_back({line_for_shaper(without_trailing_spaces(paragraph.substr(start)), direction), direction});
}

// The toolkit breaks its lines at LF only.
std::string with_line_feeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  for (std::string_view paragraph : split_paragraphs(text)) {
    // A flag is needed because out is still empty after an empty first paragraph, which must keep
    // its line break.
    if (!first) out += '\n';
    out += paragraph;
    first = false;
  }
  return out;
}

toolkit::SharedTextLayout plain_block(toolkit::ToolkitContext& ctx, std::string_view text,
                                      const toolkit::FontId& font, float width, bool centred) {
  const toolkit::ParagraphStyle style{width, centred, kPlainLineHeight};
  // Text without a carriage return goes to the toolkit as it is, which saves a copy.
  if (text.find('\r') == std::string_view::npos) return ctx.layout_paragraph(text, font, style);
  return ctx.layout_paragraph(with_line_feeds(text), font, style);
}

}  // namespace

std::vector<BlockLine> wrap_text_block(std::string_view text, FontKind kind, float size, float width) {
  std::vector<BlockLine> lines;
  for (std::string_view paragraph : split_paragraphs(text)) wrap_paragraph(paragraph, kind, size, width, lines);
  return lines;
}

std::shared_ptr<const std::vector<BlockLine>> wrapped_block_lines(std::string_view text, FontKind kind, float size,
                                                                  float width) {
  struct Entry {
    std::string text;
    FontKind kind;
    // Widths and sizes are compared by their bits, so only an exact match reuses lines, and a NaN
    // finds its own entry again.
    std::uint32_t size_bits, width_bits;
    std::shared_ptr<const std::vector<BlockLine>> lines;
  };
  // Shaping every candidate line of a long statement costs tens of
  // milliseconds, too much for each frame; the window thread keeps the last few.
  thread_local std::vector<Entry> kept;
  // The sum of the kept texts' sizes, which has to change with each entry added or dropped; the
  // wrapped lines themselves are not counted.
  thread_local std::size_t kept_bytes = 0;
  constexpr std::size_t kByteBudget = 4u << 20;
  const auto size_bits = std::bit_cast<std::uint32_t>(size), width_bits = std::bit_cast<std::uint32_t>(width);
  // A hit does not move its entry, so the entry dropped first is the one stored longest ago,
  // however often it is used.
  for (const Entry& e : kept)
    if (e.kind == kind && e.size_bits == size_bits && e.width_bits == width_bits && e.text == text) return e.lines;
  auto lines = std::make_shared<const std::vector<BlockLine>>(wrap_text_block(text, kind, size, width));
  // Returning before the loop below leaves the other entries alone; an oversized text would
  // otherwise push them all out.
  if (text.size() > kByteBudget) return lines;  // too large to keep: wrapped each time
  while (!kept.empty() && (kept.size() >= kWrappedBlocksKept || kept_bytes + text.size() > kByteBudget)) {
    kept_bytes -= kept.front().text.size();
    kept.erase(kept.begin());
  }
  kept.push_back({std::string(text), kind, size_bits, width_bits, lines});
  kept_bytes += text.size();
  // The shared pointer keeps the lines alive for the caller even after their entry is dropped.
  return lines;
}

float measure_text_block(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                         float width) {
  if (needs_shaping(text))
    return static_cast<float>(wrapped_block_lines(text, font_kind_of(font.family), font.size, width)->size()) *
           font.size * kShapedLineHeight;
  const auto layout = plain_block(ctx, text, font, width, false);
  return layout ? layout->size.y : 0;
}

float paint_text_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       const toolkit::FontId& font, toolkit::Rgba8 colour, float left, float top, float width,
                       BlockAlignment alignment) {
  const bool centred = alignment == BlockAlignment::Centre;
  if (!needs_shaping(text)) {
    auto layout = plain_block(ctx, text, font, width, centred);
    if (!layout) return 0;
    // The layout's box is centred in the band: left 10, width 200 and a layout 80 wide give x =
    // 70.
    const float x = centred ? left + width / 2 - layout->size.x / 2 : left;
    if (!layout->empty()) painter.text(*layout, {x, top}, colour);
    return layout->size.y;
  }
  const float line_height = kShapedLineHeight * font.size;
  const FontKind kind = font_kind_of(font.family);
  // Asks with the same key as measure_text_block, so a block measured and then painted is normally
  // wrapped once.
  const auto lines = wrapped_block_lines(text, kind, font.size, width);
  float y = top;
  for (const BlockLine& line : *lines) {
    SharedShapedText shaped = line.text.empty() ? nullptr : shape_text_cached(ctx, line.text, kind, font.size);
    if (shaped && shaped->texture) {
      const toolkit::Vec2 s = shaped->size;
      const float x = centred                                          ? left + (width - s.x) / 2
                      : line.direction == TextDirection::RightToLeft ? left + width - s.x
                                                                     : left;
      // The texture is centred in the line's height: 24 high in a line of 32 leaves 4 above and
      // below.
      painter.image(shaped->texture, toolkit::rect_from_size({x, y + (line_height - s.y) / 2}, s), {{0, 0}, {1, 1}},
                    colour);
    }
    // Moves down even when nothing was painted, so empty lines and lines without a texture keep
    // their space and the returned height holds.
    y += line_height;
  }
  return static_cast<float>(lines->size()) * line_height;
}

}  // namespace quobra
