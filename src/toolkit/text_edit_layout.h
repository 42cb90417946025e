#pragma once
// The layout of a text edit's text: its characters, the hard lines between
// line breaks laid out once each, and the visual lines they wrap into at the
// edit's width (after the last space that fits; a word wider than the line is
// cut between characters). It maps byte offsets to caret positions and
// points back to offsets. A masked text is laid out as one bullet per
// character, so the layout never holds a secret.
//
// Plain data; the layouts of hard lines come from the caller's line layout
// function, which the edit caches.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/text_layout.h"

namespace quobra::toolkit {

using LayoutLine = std::function<SharedTextLayout(std::string_view display_line)>;

struct VisualLine {
  std::size_t first_char = 0, end_char = 0;  // characters [first, end); a break is not part of a line
  std::size_t hard_line = 0;
  bool ends_hard_line = false;   // the last visual line of its hard line
  std::string display;           // what the line shows (bullets when masked)
  float width = 0;               // points
  TextLayout layout;             // the line's glyphs, from x 0
};

struct EditLayout {
  std::vector<std::size_t> char_bytes;  // byte offset of each character, then the text's size
  std::vector<float> char_x;            // left edge of each character in its hard line, points; then 0
  std::vector<VisualLine> lines;        // at least one
  float line_height = 0;                // points; the height of one laid-out line

  std::size_t char_count() const { return char_bytes.empty() ? 0 : char_bytes.size() - 1; }
  // The character index of a byte offset (its character's start).
  std::size_t char_at_byte(std::size_t byte) const;
  // The visual line a caret at this byte stands on, and its x in that line.
  struct Caret {
    std::size_t line = 0;
    float x = 0;
  };
  Caret caret(std::size_t byte) const;
  // The byte offset nearest to x on a visual line.
  std::size_t byte_at(std::size_t line, float x) const;
  std::size_t line_start_byte(std::size_t line) const { return char_bytes[lines[line].first_char]; }
  std::size_t line_end_byte(std::size_t line) const { return char_bytes[lines[line].end_char]; }
  float x_in_line(std::size_t line, std::size_t char_index) const;
};

// wrap_width in points; 0 or less keeps every hard line whole.
EditLayout layout_edit_text(std::string_view text, bool masked, float wrap_width, float pixels_per_point,
                            const LayoutLine& layout_line);

}  // namespace quobra::toolkit
