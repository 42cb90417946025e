#pragma once
// One paragraph laid out as one line, the way every text of the windows is
// laid out: its direction from its first strong character (or one the
// caller imposes), the bidirectional algorithm's runs put in display order,
// each run shaped whole with HarfBuzz (clusters, marks and joining intact,
// over the faces the caller's LineFaces picks), and the map between logical
// byte offsets and x positions kept with the glyphs. Carets and selections
// live in logical offsets on grapheme-cluster boundaries; the layout tells
// where they stand on screen and which offset a point is nearest.
//
// Pure and thread-safe as long as the LineFaces is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "textshape/text_paragraphs.h"

struct hb_font_t;

namespace quobra {

// A glyph as the shaper placed it, in font units.
struct ShapedGlyphUnits {
  std::uint32_t glyph = 0;
  std::uint32_t cluster = 0;  // index of its cluster's first character
  std::int32_t x_advance = 0, x_offset = 0, y_offset = 0;
};

// Words shaped before, by face, script, direction and characters: a
// keystroke in a long field shapes only the word it changed. Bounded by the
// characters it holds. Not thread-safe: it belongs to its LineFaces' user.
class ShapeCache {
 public:
  static constexpr std::size_t kLongestWord = 64;            // longer ones are shaped every time
  static constexpr std::size_t kBudgetCharacters = 1 << 20;  // then it starts again
  struct Word {
    int face = 0;
    std::uint32_t script = 0;  // HarfBuzz's tag
    bool right_to_left = false;
    std::u32string_view text;
    bool operator==(const Word&) const = default;
  };
  const std::vector<ShapedGlyphUnits>* find(const Word& word) const;
  void insert(const Word& word, std::vector<ShapedGlyphUnits> glyphs);
  void clear();

 private:
  struct Hash {
    std::size_t operator()(const Word& w) const;
  };
  struct Kept {
    std::unique_ptr<std::u32string> text;  // what its key's view shows
    std::vector<ShapedGlyphUnits> glyphs;
  };
  std::unordered_map<Word, Kept, Hash> words_;
  std::size_t characters_ = 0;
};

// Where a layout finds its faces: the face that draws each character of a
// run and the HarfBuzz font of that face. Faces are the provider's own
// numbers.
class LineFaces {
 public:
  virtual ~LineFaces() = default;
  // The face of each character of a run that goes one direction (logical
  // order, controls already dropped); faces gets run.size() entries.
  virtual void choose_faces(std::u32string_view run, std::vector<int>& faces) const = 0;
  // The face's font (null: its characters take no room and draw nothing)
  // and its em in font units.
  virtual hb_font_t* font(int face) const = 0;
  virtual float units_per_em(int face) const = 0;
  // Where shaped words are kept between layouts; none by default (a run is
  // then shaped in one piece).
  virtual ShapeCache* shape_cache() const { return nullptr; }
  // Whether scripts that need no shaper (Latin, Cyrillic, Han...) are set a
  // glyph a character at the faces' own advances, without kerning or
  // ligatures: the toolkit's labels have always been set so.
  virtual bool plain_simple_scripts() const { return false; }
  // Whether a character its face lacks is drawn as that face's U+FFFD
  // rather than its missing-glyph shape.
  virtual bool replacement_for_missing() const { return false; }
};

struct LineGlyph {
  int face = 0;
  std::uint32_t glyph = 0;
  float x = 0, y = 0;       // pixels: origin from the line start; y below the baseline
  std::size_t offset = 0;   // byte offset of the cluster it draws
};

// A grapheme cluster: the unit a caret steps over and a selection covers.
struct LineCluster {
  std::size_t from = 0, to = 0;  // bytes, logical
  float left = 0, right = 0;     // pixels, what it covers on the line
  std::uint8_t level = 0;        // bidirectional level; odd reads right to left
  bool right_to_left() const { return level % 2 != 0; }
};

// A stretch of one level, in display order.
struct LineRun {
  std::size_t from = 0, to = 0;  // bytes, logical; bidirectional controls included
  std::uint8_t level = 0;
  float left = 0, right = 0;
};

struct LineLayoutOptions {
  std::optional<TextDirection> direction;  // else from the first strong character
  float spacing = 0;                       // pixels added after every cluster
};

class TextLine {
 public:
  TextDirection direction = TextDirection::LeftToRight;
  std::size_t length = 0;          // bytes of the text laid out
  float width = 0;                 // pixels
  std::vector<LineGlyph> glyphs;   // display order, left to right
  std::vector<LineCluster> clusters;  // logical order
  std::vector<LineRun> runs;       // display order
  std::vector<int> faces_in_use;   // ascending

  bool right_to_left() const { return direction == TextDirection::RightToLeft; }
  // The caret boundaries: 0, every cluster's end, ascending.
  bool is_boundary(std::size_t offset) const;
  std::size_t boundary_at_or_before(std::size_t offset) const;
  std::size_t next_boundary(std::size_t offset) const;
  std::size_t previous_boundary(std::size_t offset) const;
  // The x of a caret at a boundary (any offset is first moved back to one).
  // Inside a run it stands at the edge of its cluster that faces the text
  // before; at a run boundary it stands with the run whose direction is the
  // paragraph's (the strong caret of the desktop's editors).
  float caret_x(std::size_t offset) const;
  // The boundary nearest to x: the nearer edge of the cluster under x, the
  // line's near end when x lies outside it.
  std::size_t offset_at(float x) const;
  // The pieces [left, right) that logical bytes [from, to) cover on screen,
  // left to right; adjacent pieces are merged.
  std::vector<std::pair<float, float>> selection(std::size_t from, std::size_t to) const;
  // Indices into clusters, left to right on screen.
  std::vector<std::size_t> visual_clusters() const;
};

// Lays out one paragraph (text that holds no line break: CR, LF and tabs
// are shown as spaces, other control characters and bytes that are not
// UTF-8 as U+FFFD) at an em of pixel_size pixels. Never fails.
TextLine lay_out_line(std::string_view text, const LineFaces& faces, float pixel_size,
                      const LineLayoutOptions& options = {});

// The grapheme-cluster boundaries of a text (0 and its size included,
// ascending), without laying it out: for a masked field, which shows one
// bullet per cluster.
std::vector<std::size_t> grapheme_boundaries(std::string_view text);

// The embedded shaping faces (font_faces.h) as labels pick them for a face
// family of kind 0 to 3; lives for the process.
const LineFaces& embedded_line_faces(std::uint8_t font_kind);

}  // namespace quobra
