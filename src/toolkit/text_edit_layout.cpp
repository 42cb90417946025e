/*
 * Breaks an edit's text into hard lines, has the caller lay out each one, wraps those that are too
 * wide, and collects the caret boundaries on the way. The queries on EditLayout then work on that
 * result: a text offset becomes an offset in what is shown, the visual line holding it is found,
 * and the line's map turns it into an x; pointing runs the same path backwards. Line maps count in
 * pixels from the line's start, while callers see points from the edit's text origin. The queries
 * need at least one line and a boundary at 0, which layout_edit_text provides.
 */
#include "toolkit/text_edit_layout.h"

#include <algorithm>
#include <cmath>

#include "toolkit/text_boundaries.h"

namespace quobra::toolkit {
namespace {

// The characters a line may wrap after. They never start a new line because of the width: the wrap
// loop lets them hang past it.
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0; }

const TextLine* map_of(const VisualLine& line) { return line.layout ? line.layout->line.get() : nullptr; }

}  // namespace

// Counts the clusters before byte; the boundary at 0 keeps the subtraction from going below zero.
// With boundaries {0, 1, 3}, byte 3 is the third one, so k is 2 and the shown offset 6.
std::size_t EditLayout::to_shown(std::size_t byte) const {
  if (!masked) return byte;
  auto it = std::upper_bound(boundaries.begin(), boundaries.end(), byte);
  const auto k = static_cast<std::size_t>(it - boundaries.begin()) - 1;
  return k * kBulletBytes;
}

std::size_t EditLayout::to_text(std::size_t shown) const {
  if (!masked) return shown;
  return boundaries[std::min(shown / kBulletBytes, boundaries.size() - 1)];
}

std::size_t EditLayout::boundary_at_or_before(std::size_t byte) const {
  auto it = std::upper_bound(boundaries.begin(), boundaries.end(), byte);
  return it == boundaries.begin() ? 0 : *std::prev(it);
}

// Strictly after byte, except at the end of the text, which answers with itself.
std::size_t EditLayout::next_boundary(std::size_t byte) const {
  auto it = std::upper_bound(boundaries.begin(), boundaries.end(), byte);
  return it == boundaries.end() ? boundaries.back() : *it;
}

std::size_t EditLayout::previous_boundary(std::size_t byte) const {
  auto it = std::lower_bound(boundaries.begin(), boundaries.end(), byte);
  return it == boundaries.begin() ? 0 : *std::prev(it);
}

// Lines ascend, so a binary search finds the one. With wrapped lines [0, 4) and [4, 8), byte 4
// stands at the start of the second; in "ab\ncd" byte 2 stays at the end of the first.
EditLayout::Caret EditLayout::caret(std::size_t byte) const {
  const std::size_t d = to_shown(boundary_at_or_before(byte));
  // The first line holding d, or ending at it when it closes its hard line
  // (a caret before a break stays at the end of the line the break ends).
  auto it = std::partition_point(lines.begin(), lines.end(), [&](const VisualLine& l) {
    return l.to < d || (l.to == d && !l.ends_hard_line);
  });
  if (it == lines.end()) it = std::prev(lines.end());
  const VisualLine& l = *it;
  const TextLine* map = map_of(l);
  const std::size_t local = std::clamp(d, l.from, l.to) - l.from;
  const float x = map ? map->caret_x(local) / pixels_per_point : 0;
  return {static_cast<std::size_t>(it - lines.begin()), l.x + x};
}

std::size_t EditLayout::byte_at(std::size_t line, float x) const {
  const VisualLine& l = lines[std::min(line, lines.size() - 1)];
  const TextLine* map = map_of(l);
  if (!map) return to_text(l.from);
  return to_text(l.from + map->offset_at((x - l.x) * pixels_per_point));
}

bool EditLayout::right_to_left_at(std::size_t byte) const { return lines[caret(byte).line].right_to_left; }

std::vector<std::pair<float, float>> EditLayout::selection(std::size_t line, std::size_t from, std::size_t to) const {
  const VisualLine& l = lines[line];
  const TextLine* map = map_of(l);
  // The part of the range on this line, in shown offsets. It can come back as several pieces,
  // since bytes that follow each other in mixed-direction text may stand apart on screen.
  const std::size_t a = std::max(to_shown(from), l.from), b = std::min(to_shown(to), l.to);
  if (!map || a >= b) return {};
  std::vector<std::pair<float, float>> pieces = map->selection(a - l.from, b - l.from);
  for (auto& [left, right] : pieces) {
    left = l.x + left / pixels_per_point;
    right = l.x + right / pixels_per_point;
  }
  return pieces;
}

EditLayout layout_edit_text(std::string_view text, bool masked, float wrap_width, float ppp,
                            const LayoutLine& layout_line) {
  EditLayout out;
  // Written as a negation so that NaN is caught along with zero and negative scales.
  if (!(ppp > 0)) ppp = 1;
  out.pixels_per_point = ppp;
  out.masked = masked;
  // A masked text shows a bullet for each cluster and no line breaks; a
  // plain one's boundaries are its lines' clusters and its breaks.
  std::string bullets;
  if (masked) {
    out.boundaries = grapheme_boundaries(text);
    for (std::size_t k = 1; k < out.boundaries.size(); ++k) bullets += "\u2022";
  } else {
    out.boundaries.push_back(0);
  }
  const std::string_view shown = masked ? std::string_view(bullets) : text;

  std::size_t hard_index = 0;
  // Each pass takes one hard line. Testing single bytes for LF and CR is enough, as bytes of
  // longer UTF-8 characters all have the high bit set. A masked text is one hard line whatever it
  // holds.
  for (std::size_t start = 0;; ++hard_index) {
    std::size_t end = start, after = shown.size();
    while (end < shown.size()) {
      if (!masked && (shown[end] == '\n' || shown[end] == '\r')) {
        after = end + decode_char(shown, end).bytes;
        break;
      }
      ++end;
    }
    SharedTextLayout hard = layout_line(shown.substr(start, end - start), std::nullopt);
    if (out.line_height == 0 && hard) out.line_height = hard->size.y;
    const TextLine* map = hard ? hard->line.get() : nullptr;
    // The direction is decided once for the whole paragraph, and its wrapped pieces inherit it.
    const bool rtl = map && map->right_to_left();
    if (!masked) {
      if (map)
        for (const LineCluster& c : map->clusters)
          if (start + c.to > out.boundaries.back()) out.boundaries.push_back(start + c.to);
      if (end > out.boundaries.back()) out.boundaries.push_back(end);  // a line without its map
      // Only a real break adds the position after it. Each push here first checks against the last
      // entry, which keeps the list strictly ascending for the binary searches.
      if (after > out.boundaries.back() && end < shown.size()) out.boundaries.push_back(after);
    }
    auto add = [&](std::size_t from, std::size_t to, SharedTextLayout layout, bool last) {
      VisualLine line;
      line.from = from;
      line.to = to;
      line.hard_line = hard_index;
      line.ends_hard_line = last;
      line.right_to_left = rtl;
      line.width = layout ? layout->size.x : 0;
      line.x = wrap_width > 0 && rtl ? std::max(0.0f, wrap_width - line.width) : 0;
      line.layout = std::move(layout);
      out.lines.push_back(std::move(line));
    };
    if (wrap_width <= 0 || !map || !hard || hard->size.x <= wrap_width || map->clusters.empty()) {
      add(start, end, hard, true);
    } else {
      // Wrap by the clusters' advances in logical order; each piece is laid
      // out again as a line of its own, in its paragraph's direction.
      const std::vector<LineCluster>& c = map->clusters;
      const std::size_t n = c.size();
      for (std::size_t s = 0; s < n;) {
        float width = 0;
        std::size_t e = s, last_break = s;
        while (e < n) {
          const float w = (c[e].right - c[e].left) / ppp;
          const bool space = is_space(decode_char(shown, start + c[e].from).code_point);
          // e > s lets at least one cluster onto each line, so the loop ends even when a single
          // cluster is wider than the edit.
          if (!space && e > s && width + w > wrap_width) break;
          width += w;
          ++e;
          if (space) last_break = e;
        }
        // Goes back to the last space if there was one. With clusters 10 wide and a wrap of 50,
        // "aaa bbb" stops at the second "b" with last_break 4, giving "aaa " and "bbb".
        if (e < n && last_break > s) e = last_break;
        const std::size_t from = start + c[s].from, to = start + c[e - 1].to;
        // A piece that is the whole line reuses its layout. Others get the paragraph's direction
        // explicitly, or a Latin piece of a right-to-left paragraph would choose its own.
        add(from, to,
            s == 0 && e == n ? hard
                             : layout_line(shown.substr(from, to - from),
                                           rtl ? TextDirection::RightToLeft : TextDirection::LeftToRight),
            e >= n);
        s = e;
      }
    }
    // A text ending in a break goes round once more with start at its size, which adds the empty
    // line the caret can stand on. An empty text likewise yields one empty line.
    if (end >= shown.size()) break;
    start = after;
  }
  return out;
}

}  // namespace quobra::toolkit
