#pragma once
// Laid-out text: glyphs of the window's font set placed in pixels, with the
// size of the whole block in points. Layouts are immutable and shared, so a
// screen may keep one between frames; they are tied to the pixels per point
// they were made at.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "textshape/text_line_layout.h"
#include "toolkit/geometry.h"

namespace quobra::toolkit {

// A font as screens name it: a family of the font set and a size in points.
struct FontId {
  std::string family;
  float size = 13;
  friend bool operator==(const FontId&, const FontId&) = default;
};

struct PlacedGlyph {
  std::uint16_t face = 0;
  std::uint32_t glyph = 0;
  // The glyph's origin on its baseline, in pixels from the layout's top-left.
  float x = 0, y = 0;
};

struct TextLayout {
  std::string text;           // what was laid out, invalid UTF-8 already replaced
  FontId font;
  float pixels_per_point = 1;
  float pixel_size = 0;       // font size × pixels per point
  Vec2 size;                  // points; (0, 0) for empty text
  std::vector<PlacedGlyph> glyphs;
  // A single line's map between byte offsets of `text` and x positions (in
  // pixels from the layout's left edge); null for paragraphs.
  std::shared_ptr<const TextLine> line;
  bool empty() const { return glyphs.empty(); }
};

using SharedTextLayout = std::shared_ptr<const TextLayout>;

// How a paragraph is set: wrap width in points (0 or less: one line per
// explicit line break) and whether each line is centred in that width.
struct ParagraphStyle {
  float wrap_width = 0;
  bool centred = false;
  float line_height = 1.45f;  // × font size
};

}  // namespace quobra::toolkit
