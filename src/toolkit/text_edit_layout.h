#pragma once
// The layout of a text edit's text: the hard lines between line breaks,
// each laid out once by the line routine (shaped, in its own direction, its
// runs in display order), and the visual lines they wrap into at the edit's
// width (after the last space that fits; a word wider than the line is cut
// between clusters). A wrapped line keeps its paragraph's direction, and a
// right-to-left paragraph of a wrapping edit stands against the right edge.
// Carets live in byte offsets on grapheme-cluster boundaries; the layout
// maps them to positions on screen and points back to them. A masked text
// is laid out as one bullet per cluster, so the layout never holds a secret.
//
// Plain data; the layouts of lines come from the caller's line layout
// function, which the edit caches.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textshape/text_paragraphs.h"
#include "toolkit/geometry.h"
#include "toolkit/text_layout.h"

namespace quobra::toolkit {

// Lays out one line of exactly these bytes, in the direction given or its
// own; the layout must carry its map (TextLayout::line).
using LayoutLine = std::function<SharedTextLayout(std::string_view line, std::optional<TextDirection> direction)>;

struct VisualLine {
  std::size_t from = 0, to = 0;  // bytes of what is shown (the text, or its bullets); a break is not part of a line
  std::size_t hard_line = 0;
  bool ends_hard_line = false;   // the last visual line of its hard line
  bool right_to_left = false;    // the direction of its paragraph
  float x = 0;                   // points: where the line's layout starts in the edit
  float width = 0;               // points
  SharedTextLayout layout;       // offsets in its map count from `from`
};

struct EditLayout {
  std::vector<VisualLine> lines;  // at least one
  float line_height = 0;          // points; the height of one laid-out line
  float pixels_per_point = 1;
  // Caret boundaries of the text, ascending, 0 and its size included.
  std::vector<std::size_t> boundaries;
  bool masked = false;            // lines show one bullet per cluster

  struct Caret {
    std::size_t line = 0;
    float x = 0;  // points from the edit's text origin
  };
  // The visual line a caret at this byte stands on, and its x there.
  Caret caret(std::size_t byte) const;
  // The boundary nearest to x on a visual line.
  std::size_t byte_at(std::size_t line, float x) const;
  std::size_t line_start_byte(std::size_t line) const { return to_text(lines[line].from); }
  std::size_t line_end_byte(std::size_t line) const { return to_text(lines[line].to); }
  // Grapheme clusters: a caret never stands inside one.
  std::size_t boundary_at_or_before(std::size_t byte) const;
  std::size_t next_boundary(std::size_t byte) const;
  std::size_t previous_boundary(std::size_t byte) const;
  // Whether the paragraph holding this byte reads right to left.
  bool right_to_left_at(std::size_t byte) const;
  // What bytes [from, to) cover on a visual line: pieces [left, right) in
  // points from the text origin, left to right.
  std::vector<std::pair<float, float>> selection(std::size_t line, std::size_t from, std::size_t to) const;

  // Between offsets in the text and in what the lines show.
  std::size_t to_shown(std::size_t byte) const;
  std::size_t to_text(std::size_t shown) const;
};

// The bytes a bullet takes in a masked edit's lines.
inline constexpr std::size_t kBulletBytes = 3;

// wrap_width in points; 0 or less keeps every hard line whole.
EditLayout layout_edit_text(std::string_view text, bool masked, float wrap_width, float pixels_per_point,
                            const LayoutLine& layout_line);

}  // namespace quobra::toolkit
