#include "oxtel/browser/file_viewer_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "i18n/translate.h"
#include "oxtel/kit/file_icon.h"
#include "oxtel/kit/icons.h"
#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/screens/dialog_card.h"
#include "skin/skin_registry.h"
#include "textshape/text_paragraphs.h"
#include "window_kit/label_painting.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

constexpr float kRowHeight = 19;
const toolkit::FontId kMono{"mono", 13};

float line_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font) {
  auto layout = ctx.layout_line(text, font);
  return layout ? layout->size.x : 0;
}

// Paints one line of the mono font; its laid-out width.
float paint_mono(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, Vec2 top_left,
                 Rgba8 colour) {
  if (text.empty()) return 0;
  auto layout = ctx.layout_line(text, kMono);
  if (!layout) return 0;
  painter.text(*layout, top_left, colour);
  return layout->size.x;
}

void paint_hex_row(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Palette& palette,
                   const ViewerState& state, std::size_t row, float top, float content_left, float text_x, float cw) {
  const HexRowTexts texts = hex_row_texts(bytes_of(state), row);
  paint_mono(ctx, painter, texts.offset, {content_left + 8, top}, toolkit_colour_at_alpha(palette.fg_dim, 160));
  paint_mono(ctx, painter, texts.bytes, {text_x, top}, toolkit_colour(palette.fg));
  paint_mono(ctx, painter, texts.ascii, {text_x + 50 * cw, top}, toolkit_colour(palette.accent_text));
  if (state.current_match < state.matches.size() && state.matches[state.current_match] / 16 == row) {
    const std::uint64_t column = state.matches[state.current_match] % 16;
    const float x = text_x + cw * static_cast<float>(3 * column + (column >= 8 ? 1 : 0)) - 1;
    painter.fill_rounded_rect({{x, top}, {x + 2 * cw + 2, top + 17}}, skinned_radius(3, palette.radius_scale),
                              toolkit_colour_at_alpha(palette.marked, 90));
  }
}

// A row longer than this many bytes is laid out only where the view shows
// it (with a margin), at the column its characters start from: laying out a
// text of one 10 MB line whole took minutes and gigabytes every frame.
constexpr std::uint64_t kLongRowBytes = 4096;
constexpr std::uint64_t kMarginCharacters = 8;

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The offset `count` characters after `from`, at most `end`.
std::uint64_t advance_characters(std::string_view text, std::uint64_t from, std::uint64_t end, std::uint64_t count) {
  while (from < end && count > 0) {
    ++from;
    while (from < end && continuation_byte(text[from])) ++from;
    --count;
  }
  return from;
}

std::uint64_t count_characters(std::string_view text, std::uint64_t from, std::uint64_t end) {
  std::uint64_t n = 0;
  for (std::uint64_t i = from; i < end; ++i) n += continuation_byte(text[i]) ? 0 : 1;
  return n;
}

// A long row: the part the view shows, its matches and its whole width
// (characters times the mono advance), laid out from that part alone.
float paint_long_text_row(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Palette& palette,
                          const ViewerState& state, const TextRow& row, float top, float text_x, float h, float cw,
                          float view_width) {
  const std::string_view text = *state.text;
  const std::uint64_t skip = static_cast<std::uint64_t>(std::max(h / std::max(cw, 1.0f), 0.0f));
  const std::uint64_t first_char = skip > kMarginCharacters ? skip - kMarginCharacters : 0;
  const std::uint64_t shown = static_cast<std::uint64_t>(std::max(view_width, 0.0f) / std::max(cw, 1.0f)) +
                              2 * kMarginCharacters + 2;
  const std::uint64_t from = advance_characters(text, row.start, row.end, first_char);
  const std::uint64_t to = advance_characters(text, from, row.end, shown);
  const float left = text_x - h + cw * static_cast<float>(first_char);
  const std::uint64_t length = state.searched_text.size();
  if (length > 0 && !state.matches.empty()) {
    auto it = std::lower_bound(state.matches.begin(), state.matches.end(), from >= length ? from - length + 1 : 0);
    for (; it != state.matches.end() && *it < to; ++it) {
      const std::uint64_t offset = *it;
      if (offset + length <= from) continue;
      const std::uint64_t a = std::max(from, offset), b = std::min(offset + length, to);
      const float x1 = cw * static_cast<float>(count_characters(text, from, a));
      const float x2 = cw * static_cast<float>(count_characters(text, from, b));
      const bool current = state.current_match < state.matches.size() &&
                           static_cast<std::size_t>(it - state.matches.begin()) == state.current_match;
      painter.fill_rounded_rect({{left + x1 - 1, top}, {left + x2 + 1, top + 17}}, skinned_radius(3, palette.radius_scale),
                                toolkit_colour_at_alpha(palette.marked, current ? 150 : 55));
    }
  }
  paint_mono(ctx, painter, text.substr(from, to - from), {left, top}, toolkit_colour_at_alpha(palette.fg, 235));
  return cw * static_cast<float>(count_characters(text, row.start, row.end));
}

// A line's direction comes from its first strong character; no further
// than this many bytes are looked at for it.
constexpr std::uint64_t kDirectionScanBytes = 4096;

TextDirection direction_from(std::string_view text, std::uint64_t start) {
  std::string_view rest = text.substr(start, std::min<std::uint64_t>(kDirectionScanBytes, text.size() - start));
  rest = rest.substr(0, std::min(rest.find('\n'), rest.size()));
  return first_strong_direction(rest);
}

// The direction of the source line of row `index`: from the line's first
// row, which the rows before it lead back to.
TextDirection line_direction(const ViewerState& state, std::size_t index) {
  const std::uint32_t line = state.rows.at(index).line;
  std::size_t low = 0, high = index;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (state.rows.at(middle).line < line) low = middle + 1;
    else high = middle;
  }
  return direction_from(*state.text, state.rows.at(low).start);
}

// Paints text row `index`, laid out by the line routine in the direction of
// its source line (a wrapped row keeps it): a right-to-left line stands
// against the right of the text area. `direction` carries the line's
// direction from one row to the next. Returns the row's width.
float paint_text_row(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Palette& palette,
                     const ViewerState& state, std::size_t index, float top, float text_x, float h, float cw,
                     float view_width, std::optional<TextDirection>& direction) {
  const TextRow row = state.rows.at(index);
  const std::string& text = *state.text;
  const bool first_of_line = index == 0 || state.rows.at(index - 1).line != row.line;
  if (first_of_line) {
    const std::string number = std::to_string(std::uint64_t{row.line} + 1);
    const float w = line_width(ctx, number, kMono);
    paint_mono(ctx, painter, number, {text_x - 16 - w, top}, toolkit_colour_at_alpha(palette.fg_dim, 140));
  }
  if (row.end - row.start > kLongRowBytes) {
    direction.reset();
    return paint_long_text_row(ctx, painter, palette, state, row, top, text_x, h, cw, view_width);
  }
  if (first_of_line) direction = direction_from(text, row.start);
  else if (!direction) direction = line_direction(state, index);
  // A wrapped row whose own first strong letter would turn it the other way
  // is led by a direction mark, which is laid out but not drawn.
  const std::string_view row_text = std::string_view(text).substr(row.start, row.end - row.start);
  std::string marked;
  std::size_t lead = 0;
  if (!first_of_line && first_strong_direction(row_text) != *direction) {
    marked = *direction == TextDirection::RightToLeft ? "\u200F" : "\u200E";
    lead = marked.size();
    marked += row_text;
  }
  const toolkit::SharedTextLayout layout = ctx.layout_line(lead ? std::string_view(marked) : row_text, kMono);
  if (!layout || !layout->line) return 0;
  const float width = layout->size.x;
  float left = text_x - h;
  if (*direction == TextDirection::RightToLeft) left += std::max(0.0f, view_width - width);
  // Matches overlapping the row, found from the first that may end inside
  // it, marked over every piece of them on screen.
  const TextLine& map = *layout->line;
  const float ppp = layout->pixels_per_point > 0 ? layout->pixels_per_point : 1;
  const std::uint64_t length = state.searched_text.size();
  if (length > 0 && !state.matches.empty()) {
    auto it = std::lower_bound(state.matches.begin(), state.matches.end(),
                               row.start >= length ? row.start - length + 1 : 0);
    for (; it != state.matches.end() && *it < row.end; ++it) {
      const std::uint64_t offset = *it;
      if (offset + length <= row.start) continue;
      const std::size_t a = map.boundary_at_or_before(lead + std::max(row.start, offset) - row.start);
      std::size_t b = lead + std::min(offset + length, row.end) - row.start;
      if (!map.is_boundary(b)) b = map.next_boundary(b);
      const bool current = state.current_match < state.matches.size() &&
                           static_cast<std::size_t>(it - state.matches.begin()) == state.current_match;
      for (const auto& [x1, x2] : map.selection(a, b))
        painter.fill_rounded_rect({{left + x1 / ppp - 1, top}, {left + x2 / ppp + 1, top + 17}},
                                  skinned_radius(3, palette.radius_scale),
                                  toolkit_colour_at_alpha(palette.marked, current ? 150 : 55));
    }
  }
  painter.text(*layout, {left, top}, toolkit_colour_at_alpha(palette.fg, 235));
  return width;
}

}  // namespace

bool show_file_viewer(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& screen,
                      ViewerState& state, bool focus_find, bool job_running, ViewerWindowMemory& memory,
                      std::vector<BrowserAction>& actions) {
  const skin::Palette palette = skin::current_palette();
  const Rect inner{{screen.min.x + 26, screen.min.y + 22}, {screen.max.x - 26, screen.max.y - 22}};
  const float w = inner.width();

  paint_glow_disc(painter, toolkit_colour_at_alpha(palette.accent, 26), inner.centre(), 0.6f * w);
  paint_gradient_rect(painter, inner, toolkit_colour(palette.dialog_top), toolkit_colour(palette.dialog_bottom),
                      18 * palette.radius_scale);
  painter.stroke_rounded_rect(inner, skinned_radius(18, palette.radius_scale), {1, toolkit_colour_at_alpha(palette.accent_soft, 90)},
                              toolkit::StrokeSide::Inside);

  paint_file_icon(ctx, painter, {{inner.min.x + 19, inner.min.y + 17}, {inner.min.x + 53, inner.min.y + 51}}, false,
                  file_extension_lower(state.file_name));

  const Rect close_rect{{inner.max.x - 44, inner.min.y + 20}, {inner.max.x - 16, inner.min.y + 48}};
  auto [close_response, close_colour] = skin_icon_button(ctx, painter, close_rect, "view-close");
  {
    const Vec2 c = close_rect.centre();
    painter.line_segment({c.x - 5.5f, c.y - 5.5f}, {c.x + 5.5f, c.y + 5.5f}, {1.5f, close_colour});
    painter.line_segment({c.x - 5.5f, c.y + 5.5f}, {c.x + 5.5f, c.y - 5.5f}, {1.5f, close_colour});
  }
  const bool close = close_response.clicked;

  // Tool bar, right to left.
  const bool has_text = state.text.has_value();
  ToolbarPlacement place{ctx, painter, close_rect.min.x - 10, inner.min.y};
  if (toolbar_button(place, IconKind::TextDocument, tr("Open in Notepad"), false, !job_running, "v-notepad",
                     "Open the whole file in Notepad"))
    push_action(actions, OpenInNotepadAction{state.node});
  if (toolbar_button(place, IconKind::Copy, std::nullopt, false, has_text && !state.hex, "v-copy",
                     "Copy all the text") && has_text)
    ctx.set_clipboard_text(*state.text);
  if (toolbar_button(place, IconKind::Wrap, std::nullopt, state.wrap, has_text && !state.hex, "v-wrap",
                     "Wrap long lines"))
    toggle_wrap(state);
  if (toolbar_button(place, IconKind::Hex, std::nullopt, state.hex, has_text, "v-hex", "Text or hexadecimal view"))
    toggle_hex(state);

  // Title and size line.
  const float title_left = inner.min.x + 64, title_width = std::max(place.right - 10 - title_left, 0.0f);
  paint_fitted_text_owned(ctx, painter, false,
                          content_label(fit_text_with_ellipsis(state.file_name, title_width, [&](std::string_view t) {
                            return line_width(ctx, t, {"ui", 16});
                          })),
                          {"ui", 16}, title_left, inner.min.y + 26, title_width, toolkit_colour(palette.fg));
  std::string subtitle = display_value(format_size_short(state.size));
  if (state.truncated) subtitle += "  \xC2\xB7  " + tr("showing the first {}", format_size_short(state.data.size()));
  if (state.hex && !has_text) subtitle += "  \xC2\xB7  " + tr("binary file");
  paint_fitted_text_owned(ctx, painter, false, std::move(subtitle), {"ui-light", 11.5f}, title_left,
                          inner.min.y + 46, title_width, toolkit_colour(palette.fg_dim));

  // Find field, previous and next, counter.
  const Rect field{{inner.min.x + 20, inner.min.y + 66}, {inner.min.x + 20 + std::min(0.4f * w, 300.0f), inner.min.y + 100}};
  if (focus_find) ctx.request_focus("v-find");
  // The search icon stands inside the field's right end; the text ends before it.
  const std::string hint = tr_unshaped("Find (Ctrl+F)");
  const toolkit::TextEditResponse edit =
      skin_field_beside_icon(ctx, painter, field, state.find_text, hint, "v-find", 34);
  paint_icon(ctx, painter, IconKind::Search, toolkit_colour(palette.fg_dim), {field.max.x - 18, field.centre().y}, 14);
  refresh_find(state);
  const bool any = !state.matches.empty();
  const bool prev = skin_icon_text_button(ctx, painter, {{field.max.x + 8, field.min.y}, {field.max.x + 42, field.max.y}},
                                          IconKind::ChevronUp, std::nullopt, any, false, "v-prev").clicked;
  const bool next = skin_icon_text_button(ctx, painter, {{field.max.x + 48, field.min.y}, {field.max.x + 82, field.max.y}},
                                          IconKind::ChevronDown, std::nullopt, any, false, "v-next").clicked;
  const bool enter = edit.submitted;
  const bool f3 = ctx.key_pressed(toolkit::Key::F3);
  if (prev && any) previous_match(state);
  if ((next || enter || f3) && any) next_match(state);
  if (enter) ctx.request_focus("v-find");
  if (!state.find_text.empty()) {
    const std::string counter = match_counter_text(state);
    paint_fitted_text(ctx, painter, false, counter, {"ui-light", 12}, field.max.x + 82 + 12, field.centre().y, 200,
                      toolkit_colour(any ? palette.fg_dim : palette.danger_text));
  }

  // Text frame.
  const Rect frame{{inner.min.x + 16, inner.min.y + 112}, {inner.max.x - 16, inner.max.y - 16}};
  painter.fill_rounded_rect(frame, skinned_radius(12, palette.radius_scale), toolkit_colour_at_alpha(palette.shade, 220));
  painter.stroke_rounded_rect(frame, skinned_radius(12, palette.radius_scale), {1, toolkit_colour_at_alpha(palette.accent_soft, 40)},
                              toolkit::StrokeSide::Inside);
  const Rect content{{frame.min.x + 4, frame.min.y + 8}, {frame.max.x - 4, frame.max.y - 8}};

  const float cw = std::max(line_width(ctx, "0", kMono), 1.0f);
  const float gutter = (state.hex ? 8.0f : static_cast<float>(line_number_digits(state))) * cw + 24;
  const float text_x = content.min.x + gutter;
  const float view_width = content.width() - gutter - 16;
  ensure_rows(state, wrap_limit(state.wrap, view_width, cw));

  const std::size_t row_count = view_row_count(state);
  const float content_height = kRowHeight * static_cast<float>(row_count);
  const float visible = content.height();
  const bool unwrapped_text = !state.hex && !state.wrap;
  float h = unwrapped_text ? memory.horizontal_offset : 0;
  const toolkit::FrameInput& input = ctx.input();
  const bool shift = input.modifiers.shift;
  if (unwrapped_text && input.pointer.position && content.contains(*input.pointer.position)) {
    h -= input.pointer.wheel.x;
    if (shift) h -= input.pointer.wheel.y;
    h = std::max(h, 0.0f);
  }
  if (state.reveal_match) {
    state.reveal_match = false;
    if (auto target = current_match_row(state))
      state.scroll = std::max(0.0f, static_cast<float>(*target) * kRowHeight - visible / 3);
  }
  scroll_rail(ctx, painter, content, state.scroll, "v-scroll", content_height, !shift);

  float widest = 0;
  {
    toolkit::ClipScope clip(painter, content);
    painter.line_segment({text_x - 10, content.min.y}, {text_x - 10, content.min.y + std::min(content_height, visible)},
                         {1, toolkit_colour_at_alpha(palette.accent_soft, 30)});
    const auto first = static_cast<std::size_t>(std::floor(std::max(state.scroll, 0.0f) / kRowHeight));
    const std::size_t end = std::min(first + static_cast<std::size_t>(visible / kRowHeight) + 2, row_count);
    std::optional<TextDirection> direction;
    for (std::size_t r = first; r < end; ++r) {
      const float top = content.min.y + kRowHeight * static_cast<float>(r) - state.scroll;
      if (state.hex)
        paint_hex_row(ctx, painter, palette, state, r, top, content.min.x, text_x, cw);
      else
        widest = std::max(widest,
                          paint_text_row(ctx, painter, palette, state, r, top, text_x, h, cw, view_width, direction));
    }
  }
  memory.horizontal_offset = unwrapped_text ? std::min(h, std::max(0.0f, widest - view_width + 40)) : 0;
  if (row_count == 0)
    paint_fitted_text(ctx, painter, true, tr("This file is empty."), {"ui-light", 14}, frame.centre().x,
                      frame.centre().y, frame.width(), toolkit_colour(palette.fg_dim));
  return close;
}

}  // namespace quobra
