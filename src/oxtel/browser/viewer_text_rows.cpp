#include "oxtel/browser/viewer_text_rows.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "textshape/text_paragraphs.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::SharedTextLayout;

// Room past the end of the widest row.
constexpr float kEndRoom = 40;
// Past the text area's edges a long row is laid out this many digits further.
constexpr double kMarginDigits = 8;
// Bytes of long rows measured in one frame at most: a view moved far along
// a row of megabytes catches up over a few frames instead of stalling one.
constexpr std::uint64_t kMeasureBytesPerFrame = 32 * 1024;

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

// Text laid out in `direction`: a piece whose own first strong letter would
// turn it the other way (a wrapped row, a piece of a long row) is led by a
// direction mark, laid out but not drawn, of `lead` bytes.
struct DirectedLayout {
  SharedTextLayout layout;
  std::size_t lead = 0;
};
DirectedLayout lay_out_in(toolkit::ToolkitContext& ctx, std::string_view text, TextDirection direction) {
  if (first_strong_direction(text) == direction) return {ctx.layout_line(text, kViewerMono), 0};
  std::string marked = direction == TextDirection::RightToLeft ? "\u200F" : "\u200E";
  const std::size_t lead = marked.size();
  marked += text;
  return {ctx.layout_line(marked, kViewerMono), lead};
}

// Marks the matches that overlap bytes [start, end) of the text, laid out
// (after `lead` bytes) at x = left: every piece of them on screen. The first
// candidate is found by binary search.
void paint_matches(toolkit::Painter& painter, const skin::Palette& palette, const ViewerState& state,
                   const DirectedLayout& laid, std::uint64_t start, std::uint64_t end, float left, float top) {
  const std::uint64_t length = state.searched_text.size();
  if (length == 0 || state.matches.empty() || !laid.layout->line) return;
  const TextLine& map = *laid.layout->line;
  const float ppp = laid.layout->pixels_per_point > 0 ? laid.layout->pixels_per_point : 1;
  auto it = std::lower_bound(state.matches.begin(), state.matches.end(), start >= length ? start - length + 1 : 0);
  for (; it != state.matches.end() && *it < end; ++it) {
    const std::uint64_t offset = *it;
    if (offset + length <= start) continue;
    const std::size_t a = map.boundary_at_or_before(laid.lead + std::max(start, offset) - start);
    std::size_t b = laid.lead + std::min(offset + length, end) - start;
    if (!map.is_boundary(b)) b = map.next_boundary(b);
    const bool current = state.current_match < state.matches.size() &&
                         static_cast<std::size_t>(it - state.matches.begin()) == state.current_match;
    for (const auto& [x1, x2] : map.selection(a, b))
      painter.fill_rounded_rect({{left + x1 / ppp - 1, top}, {left + x2 / ppp + 1, top + 17}},
                                skinned_radius(3, palette.radius_scale),
                                toolkit_colour_at_alpha(palette.marked, current ? 150 : 55));
  }
}

// One row as the frame lays it out before it is painted.
struct LaidRow {
  TextRow row;
  float top = 0;
  bool first_of_line = false;
  TextDirection direction = TextDirection::LeftToRight;
  double width = 0;
  DirectedLayout laid;         // a row laid out whole
  LongRow* long_row = nullptr;  // or one laid out where it shows
};

class RowPainter {
 public:
  RowPainter(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Palette& palette,
             ViewerState& state, const TextRowsPlace& place)
      : ctx_(ctx), painter_(painter), palette_(palette), state_(state), place_(place), text_(*state.text),
        key_{ctx.font_set().generation(), ctx.pixels_per_point()} {}

  // Lays out row `index` for the offset wanted: a long row is measured as
  // far as that offset shows it, so that its width and the place of what
  // shows agree within the frame.
  LaidRow lay_out(std::size_t index, float offset, std::optional<TextDirection>& direction) {
    LaidRow out;
    out.row = state_.rows.at(index);
    out.top = place_.content.min.y + kViewerRowHeight * static_cast<float>(index) - place_.scroll;
    out.first_of_line = index == 0 || state_.rows.at(index - 1).line != out.row.line;
    if (out.first_of_line) direction = direction_from(text_, out.row.start);
    else if (!direction) direction = line_direction(state_, index);
    out.direction = *direction;
    if (out.row.end - out.row.start > kLongRowBytes) {
      out.long_row = &state_.long_rows.row(text_, out.row.start, out.row.end, out.direction, key_);
      measure(out, *out.long_row, offset);
      out.width = out.long_row->width(place_.digit);
    } else {
      out.laid = lay_out_in(ctx_, text_.substr(out.row.start, out.row.end - out.row.start), out.direction);
      out.width = out.laid.layout ? out.laid.layout->size.x : 0;
    }
    return out;
  }

  void paint_line_number(const LaidRow& r) {
    if (!r.first_of_line) return;
    const SharedTextLayout number = ctx_.layout_line(std::to_string(std::uint64_t{r.row.line} + 1), kViewerMono);
    if (!number) return;
    painter_.text(*number, {place_.text_x - 16 - number->size.x, r.top}, toolkit_colour_at_alpha(palette_.fg_dim, 140));
  }

  void paint_text(const LaidRow& r, float offset) {
    if (r.long_row) {
      paint_long(r, *r.long_row, offset);
      return;
    }
    if (!r.laid.layout || !r.laid.layout->line) return;
    // Set from the row's start edge: the text area's left, or its right for
    // a right-to-left row, moved by the offset.
    const float left = r.direction == TextDirection::RightToLeft
                           ? place_.text_x + place_.view_width - offset - r.laid.layout->size.x
                           : place_.text_x - offset;
    paint_laid(r.laid, r.row.start, r.row.end, left, r.top);
  }

 private:
  void paint_laid(const DirectedLayout& laid, std::uint64_t start, std::uint64_t end, float left, float top) {
    paint_matches(painter_, palette_, state_, laid, start, end, left, top);
    painter_.text(*laid.layout, {left, top}, toolkit_colour_at_alpha(palette_.fg, 235));
  }

  // The depths along a long row that the text area shows at `offset`, with
  // a margin on either side.
  std::pair<double, double> shown_depths(const LaidRow& r, float offset) const {
    // The text area's near edge as a depth along the row.
    const double near = r.direction == TextDirection::RightToLeft ? -static_cast<double>(offset) : offset;
    const double margin = kMarginDigits * place_.digit;
    return {near - margin, near + place_.view_width + margin};
  }

  void measure(const LaidRow& r, LongRow& row, float offset) {
    const double to = shown_depths(r, offset).second;
    const auto width = [&](std::string_view piece) -> double {
      const DirectedLayout laid = lay_out_in(ctx_, piece, r.direction);
      return laid.layout ? laid.layout->size.x : 0;
    };
    budget_ -= std::min(row.measure_to(text_, to, budget_, width), budget_);
    if (!row.measured_to(to)) ctx_.request_repaint();  // the rest in the next frames
  }

  // A long row: the pieces the text area shows. Depths reach millions of
  // points, so the stretch's place is worked out in double precision from
  // the text area's edge.
  void paint_long(const LaidRow& r, const LongRow& row, float offset) {
    const auto [from, to] = shown_depths(r, offset);
    const LongRow::Stretch s = row.stretch(text_, from, to, place_.digit);
    if (s.end <= s.start) return;
    const DirectedLayout laid = lay_out_in(ctx_, text_.substr(s.start, s.end - s.start), r.direction);
    if (!laid.layout || !laid.layout->line) return;
    const double along = s.depth - static_cast<double>(r.direction == TextDirection::RightToLeft ? -offset : offset);
    const float left = r.direction == TextDirection::RightToLeft
                           ? place_.text_x + place_.view_width - static_cast<float>(along) - laid.layout->size.x
                           : place_.text_x + static_cast<float>(along);
    paint_laid(laid, s.start, s.end, left, r.top);
  }

  toolkit::ToolkitContext& ctx_;
  toolkit::Painter& painter_;
  const skin::Palette& palette_;
  ViewerState& state_;
  const TextRowsPlace& place_;
  std::string_view text_;
  MeasureKey key_;
  std::uint64_t budget_ = kMeasureBytesPerFrame;
};

}  // namespace

VisibleRows visible_rows(float scroll, float visible, std::size_t count) {
  const auto first = static_cast<std::size_t>(std::floor(std::max(scroll, 0.0f) / kViewerRowHeight));
  return {first, std::min(first + static_cast<std::size_t>(visible / kViewerRowHeight) + 2, count)};
}

float paint_text_rows(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Palette& palette,
                      ViewerState& state, const TextRowsPlace& place, float offset) {
  if (!state.text) return 0;
  RowPainter rows(ctx, painter, palette, state, place);
  const VisibleRows shown = visible_rows(place.scroll, place.content.height(), state.rows.size());
  std::vector<LaidRow> laid;
  laid.reserve(shown.end - shown.first);
  std::optional<TextDirection> direction;  // carried from one row of a line to the next
  double widest_ltr = 0, widest_rtl = 0;
  for (std::size_t r = shown.first; r < shown.end; ++r) {
    laid.push_back(rows.lay_out(r, offset, direction));
    double& widest = laid.back().direction == TextDirection::RightToLeft ? widest_rtl : widest_ltr;
    widest = std::max(widest, laid.back().width);
  }
  float limited = 0;
  if (place.sideways) {
    const auto room = [&](double widest) {
      return static_cast<float>(std::max(0.0, widest - place.view_width + kEndRoom));
    };
    limited = std::clamp(offset, -room(widest_rtl), room(widest_ltr));
  }
  for (const LaidRow& r : laid) rows.paint_line_number(r);
  // The text ends short of the separator line before the numbers.
  toolkit::ClipScope clip(painter, {{place.text_x - 9, place.content.min.y}, place.content.max});
  for (const LaidRow& r : laid) rows.paint_text(r, limited);
  return limited;
}

}  // namespace quobra
