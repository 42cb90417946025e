#pragma once
// The shaping faces, loaded once per process from the embedded fonts into
// the shaper's view (HarfBuzz), the outline view (FreeType) and their
// metrics. Loading runs under a one-time guard; afterwards the faces are
// shared read-only, except that outline loading goes through a per-face lock
// because a FreeType face keeps a glyph slot of its own.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

struct hb_font_t;

namespace quobra {

inline constexpr int kShapingFaceCount = 13;

// This face holds the symbols and ideographs the others lack (the option
// pills' square, a Chinese name in an Arabic sentence): only characters no
// other face maps are drawn with it.
inline constexpr int kSymbolFace = 10;

// The replacement character U+FFFD, which no other face holds, in Light
// (this face) and Medium (the next); the low bit of a label's kind picks
// one, as it does for the script faces.
inline constexpr int kReplacementFace = 11;

// A glyph outline in font units, y upwards, as move / line / quadratic /
// cubic commands.
struct GlyphOutline {
  enum class Op : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo };
  struct Point {
    float x, y;
  };
  std::vector<Op> ops;
  std::vector<Point> points;  // 1, 1, 2 or 3 per op, in order
  bool empty() const { return ops.empty(); }
};

struct FaceMetrics {
  float units_per_em;
  float ascender;   // font units, positive above the baseline
  float descender;  // font units, negative below it
};

// Face numbers 0 to 12 as the shaper uses them: Inter Light, Medium, Display
// ExtraLight, Display Medium, then Noto Sans Devanagari, Bengali and Arabic,
// each Regular then Medium, then Noto Sans SC Thin, then the replacement
// character's Noto Sans Light and Medium.
hb_font_t* shaping_font(int face);
const FaceMetrics& face_metrics(int face);

// The glyph id the face's character map gives, 0 when it has none.
std::uint32_t face_glyph_for(int face, char32_t c);

// The outline of one glyph; empty for glyphs without one (a space) or ids
// the face does not have. Thread-safe.
GlyphOutline face_glyph_outline(int face, std::uint32_t glyph);

// Loads every face now (start-up, benchmarks); later calls do nothing. The
// first use of a face loads all but the symbol face; the first use of that
// loads it, waiting for the Chinese face's unpacking (embedded_fonts.h),
// which the programs start before their window: only a text that needs it
// in the first moments can wait.
void load_shaping_faces();

}  // namespace quobra
