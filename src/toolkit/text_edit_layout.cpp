#include "toolkit/text_edit_layout.h"

#include <algorithm>
#include <cmath>

#include "toolkit/text_boundaries.h"
#include "util/utf8_check.h"

namespace quobra::toolkit {
namespace {

// What a character shows as: control characters would move nothing on
// screen but must still take room for the caret.
char32_t shown(char32_t cp, bool masked) {
  if (masked) return U'\u2022';
  if (cp == U'\t') return U' ';
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return U'\uFFFD';
  return cp;
}

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0; }

}  // namespace

std::size_t EditLayout::char_at_byte(std::size_t byte) const {
  auto it = std::upper_bound(char_bytes.begin(), char_bytes.end(), byte);
  if (it == char_bytes.begin()) return 0;
  return static_cast<std::size_t>(it - char_bytes.begin()) - 1;
}

float EditLayout::x_in_line(std::size_t line, std::size_t c) const {
  const VisualLine& l = lines[line];
  if (c >= l.end_char) return l.width;
  return char_x[c] - char_x[l.first_char];
}

EditLayout::Caret EditLayout::caret(std::size_t byte) const {
  const std::size_t c = char_at_byte(byte);
  // The first line holding c, or ending at it when it closes its hard line
  // (a caret before a break stays at the end of the line the break ends).
  auto it = std::partition_point(lines.begin(), lines.end(), [&](const VisualLine& l) {
    return l.end_char < c || (l.end_char == c && !l.ends_hard_line);
  });
  if (it == lines.end()) it = std::prev(lines.end());
  const auto line = static_cast<std::size_t>(it - lines.begin());
  return {line, x_in_line(line, c)};
}

std::size_t EditLayout::byte_at(std::size_t line, float x) const {
  line = std::min(line, lines.size() - 1);
  const VisualLine& l = lines[line];
  std::size_t best = l.first_char;
  float best_distance = std::abs(x);
  for (std::size_t c = l.first_char + 1; c <= l.end_char; ++c) {
    const float d = std::abs(x_in_line(line, c) - x);
    if (d < best_distance) best = c, best_distance = d;
  }
  return char_bytes[best];
}

EditLayout layout_edit_text(std::string_view text, bool masked, float wrap_width, float ppp,
                            const LayoutLine& layout_line) {
  EditLayout out;
  if (!(ppp > 0)) ppp = 1;
  std::vector<char32_t> shown_cps;
  std::vector<bool> breaks;
  for (std::size_t pos = 0; pos < text.size();) {
    DecodedChar c = decode_char(text, pos);
    out.char_bytes.push_back(pos);
    const bool brk = is_line_break(c.code_point) && !masked;
    breaks.push_back(brk);
    shown_cps.push_back(brk ? U'\n' : shown(c.code_point, masked));
    pos += c.bytes;
  }
  out.char_bytes.push_back(text.size());
  out.char_x.assign(out.char_bytes.size(), 0);
  const std::size_t n = shown_cps.size();

  std::vector<std::size_t> display_offsets;
  std::size_t hard_index = 0;
  for (std::size_t start = 0;; ++hard_index) {
    std::size_t end = start;
    while (end < n && !breaks[end]) ++end;
    std::string display;
    display_offsets.clear();
    for (std::size_t c = start; c < end; ++c) {
      display_offsets.push_back(display.size());
      append_utf8(display, shown_cps[c]);
    }
    display_offsets.push_back(display.size());
    SharedTextLayout hard = layout_line(display);
    if (out.line_height == 0 && hard) out.line_height = hard->size.y;
    // One glyph per character is how the toolkit lays a line out; should a
    // layout come back otherwise, the characters are spread evenly.
    const std::size_t count = end - start;
    const bool one_per_char = hard && hard->glyphs.size() == count;
    const float hard_width = hard ? hard->size.x : 0;
    for (std::size_t c = start; c < end; ++c) {
      const std::size_t k = c - start;
      out.char_x[c] = one_per_char ? hard->glyphs[k].x / ppp
                                   : (count ? hard_width * static_cast<float>(k) / static_cast<float>(count) : 0);
    }
    auto right_of = [&](std::size_t c) { return c + 1 < end ? out.char_x[c + 1] : hard_width; };

    // Wrap into visual lines.
    std::size_t s = start;
    while (true) {
      std::size_t e = s;
      std::size_t last_break = 0;
      bool has_break = false;
      if (wrap_width > 0) {
        while (e < end) {
          const bool space = is_space(shown_cps[e]);
          if (!space && e > s && right_of(e) - out.char_x[s] > wrap_width) break;
          if (space) last_break = e + 1, has_break = true;
          ++e;
        }
        if (e < end && has_break && last_break > s) e = last_break;
      } else {
        e = end;
      }
      VisualLine line;
      line.first_char = s;
      line.end_char = e;
      line.hard_line = hard_index;
      line.ends_hard_line = e >= end;
      line.display = display.substr(display_offsets[s - start], display_offsets[e - start] - display_offsets[s - start]);
      const float x0 = s < end ? out.char_x[s] : 0;
      line.width = (e > s ? right_of(e - 1) : x0) - x0;
      if (hard) {
        line.layout.text = line.display;
        line.layout.font = hard->font;
        line.layout.pixels_per_point = hard->pixels_per_point;
        line.layout.pixel_size = hard->pixel_size;
        line.layout.size = {line.width, hard->size.y};
        if (one_per_char) {
          line.layout.glyphs.assign(hard->glyphs.begin() + static_cast<std::ptrdiff_t>(s - start),
                                    hard->glyphs.begin() + static_cast<std::ptrdiff_t>(e - start));
          for (auto& g : line.layout.glyphs) g.x -= x0 * ppp;
        } else if (s == start && e == end) {
          line.layout.glyphs = hard->glyphs;
        }
      }
      out.lines.push_back(std::move(line));
      if (e >= end) break;
      s = e;
    }
    if (end >= n) break;
    start = end + 1;
  }
  return out;
}

}  // namespace quobra::toolkit
