#pragma once
// One line of text shaped over the embedded faces: the paragraph direction is
// imposed (right to left when an Arabic character occurs outside the
// isolates of the content set into the line), the bidirectional
// algorithm orders the runs, every character gets a face by its script, runs
// of one face are shaped with HarfBuzz, and paragraphs follow each other on
// the same line. Stateless and thread-safe once the faces are loaded.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// The face family of a label: 0 other families (Light), 1 "ui" (Medium),
// 2 "display-light" (Display ExtraLight), 3 "display" (Display Medium). Only
// the low two bits count.
using FontKind = std::uint8_t;

FontKind font_kind_for_family(std::string_view family);

struct ShapedGlyph {
  std::uint8_t face;    // 0 to 12 (font_faces.h)
  float x;              // pixels from the line start
  float y;              // pixels below the baseline
  std::uint16_t glyph;  // glyph id in that face
};

struct ShapedRun {
  std::vector<ShapedGlyph> glyphs;  // display order, left to right
  float width = 0;                  // total advance, pixels
  float ascent = 0;                 // positive, pixels
  float descent = 0;                // positive, pixels
  std::vector<std::uint8_t> faces_in_use;  // ascending
};

// Shapes text (UTF-8; other bytes are shown as U+FFFD) at an em size of
// pixel_size pixels. Never fails: characters no face maps become glyph 0.
ShapedRun shape_text_run(std::string_view text, FontKind kind, float pixel_size);

// Whether shape_text_run lays the text out right to left: it holds a
// character of the Arabic class outside every isolate (LRI, RLI or FSI up
// to its PDI).
bool is_right_to_left_line(std::string_view text);

// The characters of the text in the order the shaper puts them on the line,
// left to right (a right-to-left run read backwards, the controls dropped);
// what a reader sees, for tests.
std::u32string visual_order(std::string_view text);

// The face each character of one visual run gets, by the rules for strong
// and neutral characters; exposed for tests.
std::vector<std::uint8_t> resolve_run_faces(const std::u32string& run, FontKind kind);

}  // namespace quobra
