#include "textshape/text_line_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <fribidi.h>
#include <hb.h>
#include <utf8proc.h>

#include "textshape/font_faces.h"
#include "textshape/text_shaper.h"

namespace quobra {

namespace {

struct ShownText {
  std::u32string chars;            // as shown: breaks and tabs as spaces, controls as U+FFFD
  std::vector<std::size_t> bytes;  // byte offset of each character, then the text's size
};

void decode_for_display(std::string_view text, ShownText& out) {
  out.chars.clear();
  out.bytes.clear();
  out.chars.reserve(text.size());
  out.bytes.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {  // printable ASCII, most of any text
      out.chars.push_back(byte);
      out.bytes.push_back(at++);
      continue;
    }
    utf8proc_int32_t c = 0;
    const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                       static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    char32_t shown = used > 0 ? static_cast<char32_t>(c) : 0xFFFD;
    if (shown == U'\t' || shown == U'\n' || shown == U'\r') shown = U' ';
    else if (shown < 0x20 || (shown >= 0x7F && shown < 0xA0)) shown = 0xFFFD;
    out.chars.push_back(shown);
    out.bytes.push_back(at);
    at += used > 0 ? static_cast<std::size_t>(used) : 1;
  }
  out.bytes.push_back(text.size());
}

// Letters that join nothing in a grapheme: of the classes "other", neither
// pictographs nor prepended, regional or Hangul, nor of a script whose
// consonants cluster.
bool plain_letter(char32_t c) {
  return (c >= 0x20 && c < 0x7F) || (c >= 0xC0 && c < 0x250) || (c >= 0x400 && c < 0x483) ||
         (c >= 0x621 && c < 0x64B) || (c >= 0x4E00 && c < 0xA000);
}

// Whether a grapheme boundary falls between two characters; two plain
// letters always have one between them.
bool grapheme_break(char32_t before, char32_t after, utf8proc_int32_t& state) {
  if (plain_letter(before) && plain_letter(after)) {
    state = 0;
    return true;
  }
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(before), static_cast<utf8proc_int32_t>(after),
                                          &state);
}

// The grapheme each character belongs to, numbered from 0.
void grapheme_of(const std::u32string& chars, std::vector<std::uint32_t>& out) {
  out.resize(chars.size());
  utf8proc_int32_t state = 0;
  std::uint32_t g = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i > 0 && grapheme_break(chars[i - 1], chars[i], state)) ++g;
    out[i] = g;
  }
}

struct BidiScratch {
  std::vector<FriBidiChar> text;
  std::vector<FriBidiCharType> types;
  std::vector<FriBidiBracketType> brackets;
};

// The levels of one stretch of a paragraph, as if it were the whole.
bool stretch_levels(const BidiScratch& s, std::size_t from, std::size_t to, bool right_to_left, FriBidiLevel* levels) {
  const auto length = static_cast<FriBidiStrIndex>(to - from);
  FriBidiParType direction = right_to_left ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  const FriBidiParType imposed = direction;
  return fribidi_get_par_embedding_levels_ex(s.types.data() + from, s.brackets.data() + from, length, &direction,
                                             levels) != 0 &&
         fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, s.types.data() + from, length, 0, imposed, levels, nullptr,
                              nullptr) != 0;
}

bool right_to_left_type(FriBidiCharType t) {
  return t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL || t == FRIBIDI_TYPE_AN;
}

// The levels of the bidirectional algorithm, rule L1 applied (trailing
// white space back to the paragraph's level). Either step fails only when
// out of memory: the whole paragraph then keeps the paragraph's level.
void bidi_levels(const std::u32string& chars, bool right_to_left, BidiScratch& s, std::vector<FriBidiLevel>& levels) {
  // A left-to-right paragraph of characters below the Hebrew block has
  // nothing to reorder: every level is 0.
  if (!right_to_left && std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c < 0x0590; })) {
    levels.assign(chars.size(), 0);
    return;
  }
  const auto length = static_cast<FriBidiStrIndex>(chars.size());
  s.text.assign(chars.begin(), chars.end());
  s.types.resize(chars.size());
  s.brackets.resize(chars.size());
  levels.resize(chars.size());
  fribidi_get_bidi_types(s.text.data(), length, s.types.data());
  fribidi_get_bracket_types(s.text.data(), length, s.types.data(), s.brackets.data());
  const std::uint8_t fallback = right_to_left ? 1 : 0;
  // In a left-to-right paragraph without embeddings, overrides, isolates or
  // separators, nothing the algorithm decides reaches across a left-to-right
  // letter (level 0 itself, and the context the rules look back or ahead
  // for), and bracket pairs lie between the first bracket and the last. The
  // stretches between such letters are resolved on their own, each with the
  // letters that bound it, and those without a right-to-left character are
  // all at level 0: a long mixed text costs the algorithm only its few
  // right-to-left stretches.
  const bool explicit_present = std::any_of(s.types.begin(), s.types.end(), [](FriBidiCharType t) {
    return FRIBIDI_IS_EXPLICIT(t) || FRIBIDI_IS_ISOLATE(t) || t == FRIBIDI_TYPE_BS || t == FRIBIDI_TYPE_SS;
  });
  if (right_to_left || explicit_present) {
    if (!stretch_levels(s, 0, chars.size(), right_to_left, levels.data()))
      std::fill(levels.begin(), levels.end(), fallback);
    return;
  }
  std::size_t first_bracket = chars.size(), last_bracket = 0;
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (s.brackets[i] != FRIBIDI_NO_BRACKET) {
      first_bracket = std::min(first_bracket, i);
      last_bracket = i;
    }
  auto splits_at = [&](std::size_t i) {
    return s.types[i] == FRIBIDI_TYPE_LTR && !(i > first_bracket && i <= last_bracket);
  };
  std::fill(levels.begin(), levels.end(), 0);
  // A stretch from one splitting letter (or the start) to another (or the
  // end), both letters included. The algorithm's work goes by the changes of
  // character class, and each call costs a few of those: a stretch that
  // needs it goes on to a letter after several changes without a
  // right-to-left character, so that a text of many short right-to-left
  // words costs no more than it saves.
  constexpr std::size_t kQuietChanges = 4;
  for (std::size_t from = 0; from < chars.size();) {
    std::size_t to = from + 1;
    bool needed = right_to_left_type(s.types[from]);
    std::size_t quiet = 0;  // changes of class since the last right-to-left character
    for (; to < chars.size(); ++to) {
      if (splits_at(to) && (!needed || quiet >= kQuietChanges)) break;
      if (right_to_left_type(s.types[to])) needed = true, quiet = 0;
      else if (s.types[to] != s.types[to - 1]) ++quiet;
    }
    const std::size_t end = to < chars.size() ? to + 1 : to;
    if (needed && !stretch_levels(s, from, end, false, levels.data() + from))
      std::fill(levels.begin() + static_cast<std::ptrdiff_t>(from), levels.begin() + static_cast<std::ptrdiff_t>(end),
                0);
    from = to;
  }
}

struct Run {
  std::size_t first, end;  // characters; the controls among them are left out
  FriBidiLevel level;
};

// Rule L2 on whole runs: from the highest level down to the lowest odd one,
// reverse every sequence of runs at that level or above.
void order_runs_visually(std::vector<Run>& runs) {
  int highest = 0, lowest_odd = 255;
  for (const Run& run : runs) {
    highest = std::max(highest, static_cast<int>(run.level));
    if (run.level % 2) lowest_odd = std::min(lowest_odd, static_cast<int>(run.level));
  }
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i), runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
}

struct HbBuffer {
  hb_buffer_t* buffer = hb_buffer_create();
  HbBuffer() = default;
  ~HbBuffer() { hb_buffer_destroy(buffer); }
  HbBuffer(const HbBuffer&) = delete;
  HbBuffer& operator=(const HbBuffer&) = delete;
};

constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();

struct Extent {
  float left = kUnset, right = kUnset;
  // A glyph kerned back past its own start (an apostrophe before "J")
  // still covers the stretch between its two pen positions.
  void add(float a, float b) {
    const float l = std::min(a, b), r = std::max(a, b);
    if (left != left) left = l, right = r;  // unset
    else left = std::min(left, l), right = std::max(right, r);
  }
  bool set() const { return left == left; }
};

// What laying a line out needs on the way, kept by each thread from one
// line to the next: a keystroke in a long field then asks for no new memory.
struct Segment {
  std::size_t start, end;
  int face;
};
constexpr std::size_t kKeptScratchCharacters = std::size_t{1} << 17;

struct LayoutScratch {
  ShownText shown;
  BidiScratch bidi;
  std::vector<FriBidiLevel> levels;
  std::vector<std::uint32_t> graphemes;  // of each character
  std::vector<Extent> extents;           // of each grapheme
  std::vector<int> faces;                // of each character of a run
  std::vector<Segment> segments;         // stretches of one face in a run
  std::vector<std::size_t> run_chars;    // the character of each of the run's, the controls left out
  std::u32string run_text;
  std::vector<Extent> covered;           // of each cluster of a segment
  std::vector<std::size_t> ligature_graphemes;
  std::vector<ShapedGlyphUnits> glyphs;
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
};

class LineBuilder {
 public:
  LineBuilder(const ShownText& d, const LineFaces& faces, float pixel_size, float spacing, LayoutScratch& scratch)
      : d_(d), faces_(faces), pixel_size_(pixel_size), spacing_(spacing), s_(scratch) {
    grapheme_of(d.chars, s_.graphemes);
    s_.extents.assign(d.chars.empty() ? 0 : s_.graphemes.back() + 1, Extent{});
  }

  void shape_run(const Run& run, TextLine& line) {
    s_.run_chars.clear();
    s_.run_text.clear();
    for (std::size_t c = run.first; c < run.end; ++c)
      if (!is_bidi_format_character(d_.chars[c])) {
        s_.run_chars.push_back(c);
        s_.run_text.push_back(d_.chars[c]);
      }
    const std::u32string& text = s_.run_text;
    faces_.choose_faces(text, s_.faces);
    s_.faces.resize(text.size(), 0);
    std::vector<Segment>& segments = s_.segments;
    segments.clear();
    for (std::size_t i = 0; i < text.size();) {
      std::size_t j = i + 1;
      while (j < text.size() && s_.faces[j] == s_.faces[i]) ++j;
      segments.push_back({i, j, s_.faces[i]});
      i = j;
    }
    const bool odd = run.level % 2 != 0;
    if (odd) std::reverse(segments.begin(), segments.end());
    const float run_left = pen_;
    for (const Segment& s : segments) shape_segment(text, s.start, s.end, s.face, odd, line);
    line.runs.push_back(
        {d_.bytes[run.first], d_.bytes[run.end], static_cast<std::uint8_t>(run.level), run_left, pen_});
  }

  float pen() const { return pen_; }
  const std::vector<std::uint32_t>& graphemes() const { return s_.graphemes; }
  const std::vector<Extent>& extents() const { return s_.extents; }
  const std::vector<bool>& used_faces() const { return used_; }

 private:
  // One stretch of one face, shaped with the whole run around it as
  // context, so that letters join across a change of face.
  void shape_segment(const std::u32string& text, std::size_t start, std::size_t end, int face,
                     bool right_to_left, TextLine& line) {
    if (static_cast<std::size_t>(face) >= used_.size()) used_.resize(static_cast<std::size_t>(face) + 1, false);
    used_[static_cast<std::size_t>(face)] = true;
    hb_font_t* font = faces_.font(face);
    if (font == nullptr) {
      for (std::size_t i = start; i < end; ++i) s_.extents[s_.graphemes[s_.run_chars[i]]].add(pen_, pen_);
      return;
    }
    // Word by word (a word with the spaces after it), each with the run
    // around it as context: nothing a shaper does reaches across a space,
    // and a word shaped once comes from the cache after that.
    const hb_script_t script = segment_script(text, start, end);
    s_.glyphs.clear();
    s_.pieces.clear();
    const bool by_word = faces_.shape_cache() != nullptr;
    for (std::size_t a = start; a < end;) {
      std::size_t b = by_word ? a : end;
      while (b < end && text[b] != U' ') ++b;
      while (b < end && text[b] == U' ') ++b;
      s_.pieces.push_back({a, b});
      a = b;
    }
    if (right_to_left) std::reverse(s_.pieces.begin(), s_.pieces.end());
    for (const auto& [a, b] : s_.pieces) shape_piece(text, a, b, face, font, script, right_to_left);
    const unsigned count = static_cast<unsigned>(s_.glyphs.size());
    const float upem = faces_.units_per_em(face);
    const float scale = pixel_size_ / (upem > 0 ? upem : 1000);
    // What each HarfBuzz cluster covers on the line, by its first
    // character; a cluster of several graphemes (a ligature) is shared
    // among them evenly afterwards.
    s_.covered.assign(end - start, Extent{});
    for (unsigned i = 0; i < count; ++i) {
      const ShapedGlyphUnits& g = s_.glyphs[i];
      const std::size_t cluster = g.cluster;
      const std::size_t c = s_.run_chars[cluster];
      line.glyphs.push_back({face, g.glyph, pen_ + static_cast<float>(g.x_offset) * scale,
                             -(static_cast<float>(g.y_offset) * scale), d_.bytes[c]});
      const float before = pen_;
      pen_ += static_cast<float>(g.x_advance) * scale;
      if (spacing_ != 0 && (i + 1 == count || s_.glyphs[i + 1].cluster != cluster)) pen_ += spacing_;
      s_.covered[cluster - start].add(before, pen_);
    }
    for (std::size_t from = 0; from < s_.covered.size();) {
      std::size_t to = from + 1;
      while (to < s_.covered.size() && !s_.covered[to].set()) ++to;
      const Extent e = s_.covered[from];
      if (!e.set()) {  // characters before the first glyph's cluster: none in practice
        from = to;
        continue;
      }
      const std::size_t first = s_.graphemes[s_.run_chars[start + from]], last = s_.graphemes[s_.run_chars[start + to - 1]];
      if (first == last) {
        s_.extents[first].add(e.left, e.right);
      } else {
        // Graphemes of one run are numbered in order; some may be left out
        // by the controls dropped from the run.
        s_.ligature_graphemes.clear();
        for (std::size_t k = from; k < to; ++k) {
          const std::size_t g = s_.graphemes[s_.run_chars[start + k]];
          if (s_.ligature_graphemes.empty() || s_.ligature_graphemes.back() != g) s_.ligature_graphemes.push_back(g);
        }
        const std::size_t n = s_.ligature_graphemes.size();
        const float share = (e.right - e.left) / static_cast<float>(n);
        for (std::size_t k = 0; k < n; ++k) {
          const std::size_t g = s_.ligature_graphemes[right_to_left ? n - 1 - k : k];
          s_.extents[g].add(e.left + share * static_cast<float>(k), e.left + share * static_cast<float>(k + 1));
        }
      }
      from = to;
    }
  }

  // Scripts whose letters change with their neighbours: joined, reordered,
  // stacked.
  static bool needs_shaper(hb_script_t script) {
    switch (script) {
      case HB_SCRIPT_ARABIC: case HB_SCRIPT_HEBREW: case HB_SCRIPT_SYRIAC: case HB_SCRIPT_THAANA:
      case HB_SCRIPT_NKO: case HB_SCRIPT_DEVANAGARI: case HB_SCRIPT_BENGALI: case HB_SCRIPT_GURMUKHI:
      case HB_SCRIPT_GUJARATI: case HB_SCRIPT_ORIYA: case HB_SCRIPT_TAMIL: case HB_SCRIPT_TELUGU:
      case HB_SCRIPT_KANNADA: case HB_SCRIPT_MALAYALAM: case HB_SCRIPT_SINHALA: case HB_SCRIPT_THAI:
      case HB_SCRIPT_LAO: case HB_SCRIPT_TIBETAN: case HB_SCRIPT_MYANMAR: case HB_SCRIPT_KHMER:
        return true;
      default:
        return false;
    }
  }

  static hb_script_t segment_script(const std::u32string& text, std::size_t start, std::size_t end) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (std::size_t i = start; i < end; ++i) {
      const hb_script_t script = hb_unicode_script(unicode, text[i]);
      if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN) return script;
    }
    return HB_SCRIPT_COMMON;
  }

  // Appends the glyphs of text[a, b) in display order, clusters counted
  // in the run's text.
  void shape_piece(const std::u32string& text, std::size_t a, std::size_t b, int face, hb_font_t* font,
                   hb_script_t script, bool right_to_left) {
    ShapeCache* cache = faces_.shape_cache();
    // Only a piece with a space (or the run's end) on each side shapes
    // alike wherever it stands.
    const bool cacheable = cache && b - a <= ShapeCache::kLongestWord &&
                           (a == 0 || text[a - 1] == U' ' || text[a] == U' ') &&
                           (b == text.size() || text[b - 1] == U' ' || text[b] == U' ');
    ShapeCache::Word word;
    if (cacheable) {
      word = {face, static_cast<std::uint32_t>(script), right_to_left, std::u32string_view(text).substr(a, b - a)};
      if (const auto* found = cache->find(word)) {
        for (ShapedGlyphUnits g : *found) {
          g.cluster += static_cast<std::uint32_t>(a);
          s_.glyphs.push_back(g);
        }
        return;
      }
    }
    HbBuffer holder;
    hb_buffer_t* buffer = holder.buffer;
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(a), static_cast<int>(b - a));
    hb_buffer_set_direction(buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    hb_buffer_set_language(buffer, HB_LANGUAGE_INVALID);  // the same forms in every locale
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    // Where the faces ask for it, letters of scripts that need no shaping
    // stand at their own advances, one glyph each.
    static const hb_feature_t kPlain[] = {{HB_TAG('k', 'e', 'r', 'n'), 0, 0, ~0u},
                                          {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
                                          {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u},
                                          {HB_TAG('c', 'a', 'l', 't'), 0, 0, ~0u}};
    const bool plain = faces_.plain_simple_scripts() && !needs_shaper(script);
    hb_shape(font, buffer, plain ? kPlain : nullptr, plain ? 4 : 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    const std::size_t first = s_.glyphs.size();
    // A character the face lacks shows as its U+FFFD where the faces ask
    // for that, else as its missing-glyph shape.
    hb_codepoint_t replacement = 0;
    if (faces_.replacement_for_missing() && !hb_font_get_nominal_glyph(font, 0xFFFD, &replacement)) replacement = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (infos[i].codepoint == 0 && replacement != 0) {
        s_.glyphs.push_back({replacement, infos[i].cluster, hb_font_get_glyph_h_advance(font, replacement), 0, 0});
        continue;
      }
      s_.glyphs.push_back(
          {infos[i].codepoint, infos[i].cluster, positions[i].x_advance, positions[i].x_offset, positions[i].y_offset});
    }
    if (cacheable) {
      std::vector<ShapedGlyphUnits> glyphs(s_.glyphs.begin() + static_cast<std::ptrdiff_t>(first), s_.glyphs.end());
      for (ShapedGlyphUnits& g : glyphs) g.cluster -= static_cast<std::uint32_t>(a);
      cache->insert(word, std::move(glyphs));
    }
  }

  const ShownText& d_;
  const LineFaces& faces_;
  float pixel_size_, spacing_;
  float pen_ = 0;
  LayoutScratch& s_;
  std::vector<bool> used_;
};

class EmbeddedFaces final : public LineFaces {
 public:
  explicit EmbeddedFaces(std::uint8_t kind) : kind_(kind) {}
  void choose_faces(std::u32string_view run, std::vector<int>& faces) const override {
    const std::vector<std::uint8_t> chosen = resolve_run_faces(std::u32string(run), kind_);
    faces.assign(chosen.begin(), chosen.end());
  }
  hb_font_t* font(int face) const override { return shaping_font(face); }
  float units_per_em(int face) const override { return face_metrics(face).units_per_em; }

 private:
  std::uint8_t kind_;
};

}  // namespace

TextLine lay_out_line(std::string_view text, const LineFaces& faces, float pixel_size,
                      const LineLayoutOptions& options) {
  TextLine line;
  line.length = text.size();
  line.direction = options.direction ? *options.direction : first_strong_direction(text);
  thread_local LayoutScratch scratch;
  decode_for_display(text, scratch.shown);
  const ShownText& d = scratch.shown;
  if (d.chars.empty()) return line;
  bidi_levels(d.chars, line.right_to_left(), scratch.bidi, scratch.levels);
  const std::vector<FriBidiLevel>& levels = scratch.levels;

  std::vector<Run> runs;
  for (std::size_t i = 0; i < d.chars.size(); ++i) {
    if (is_bidi_format_character(d.chars[i])) continue;  // steers the order, never drawn
    if (runs.empty() || runs.back().level != levels[i]) runs.push_back({i, i + 1, levels[i]});
    runs.back().end = i + 1;
  }
  order_runs_visually(runs);
  LineBuilder builder(d, faces, pixel_size, options.spacing, scratch);
  line.glyphs.reserve(d.chars.size());
  line.clusters.reserve(d.chars.size());
  for (const Run& run : runs) builder.shape_run(run, line);
  line.width = builder.pen();
  for (std::size_t f = 0; f < builder.used_faces().size(); ++f)
    if (builder.used_faces()[f]) line.faces_in_use.push_back(static_cast<int>(f));

  // The clusters in logical order; one that drew nothing (a control) stands
  // where the caret after the cluster before it stands.
  const std::vector<std::uint32_t>& g = builder.graphemes();
  const std::uint8_t paragraph_level = line.right_to_left() ? 1 : 0;
  for (std::size_t i = 0; i < d.chars.size();) {
    std::size_t j = i + 1;
    while (j < d.chars.size() && g[j] == g[i]) ++j;
    LineCluster cluster{d.bytes[i], d.bytes[j], 0, 0, paragraph_level};
    std::size_t strong = i;
    while (strong < j && is_bidi_format_character(d.chars[strong])) ++strong;
    const Extent& e = builder.extents()[g[i]];
    if (strong < j && e.set()) {
      cluster.left = e.left, cluster.right = e.right;
      cluster.level = static_cast<std::uint8_t>(levels[strong]);
    } else {
      cluster.left = cluster.right = kUnset;
    }
    line.clusters.push_back(cluster);
    i = j;
  }
  for (std::size_t k = 0; k < line.clusters.size(); ++k) {
    LineCluster& c = line.clusters[k];
    if (c.left == c.left) continue;
    float x = line.right_to_left() ? line.width : 0;
    if (k > 0) {
      x = line.clusters[k - 1].right_to_left() ? line.clusters[k - 1].left : line.clusters[k - 1].right;
      c.level = line.clusters[k - 1].level;
    } else {
      for (std::size_t n = k + 1; n < line.clusters.size(); ++n)
        if (line.clusters[n].left == line.clusters[n].left) {
          x = line.clusters[n].right_to_left() ? line.clusters[n].right : line.clusters[n].left;
          c.level = line.clusters[n].level;
          break;
        }
    }
    c.left = c.right = x;
  }
  // A glyph kerned back past the line's start (an apostrophe before "J")
  // would put its cluster's edge outside the line: carets, selections and
  // clicks stay inside it.
  const float end = std::max(line.width, 0.0f);
  for (LineCluster& c : line.clusters) {
    c.left = std::clamp(c.left, 0.0f, end);
    c.right = std::clamp(c.right, 0.0f, end);
  }
  // A line of a huge text gives its memory back rather than keep it.
  if (d.chars.size() > kKeptScratchCharacters) scratch = LayoutScratch{};
  return line;
}

bool TextLine::is_boundary(std::size_t offset) const {
  if (offset == 0 || offset == length) return true;
  auto it = std::lower_bound(clusters.begin(), clusters.end(), offset,
                             [](const LineCluster& c, std::size_t o) { return c.from < o; });
  return it != clusters.end() && it->from == offset;
}

std::size_t TextLine::boundary_at_or_before(std::size_t offset) const {
  if (offset >= length) return length;
  auto it = std::upper_bound(clusters.begin(), clusters.end(), offset,
                             [](std::size_t o, const LineCluster& c) { return o < c.from; });
  return it == clusters.begin() ? 0 : std::prev(it)->from;
}

std::size_t TextLine::next_boundary(std::size_t offset) const {
  if (offset >= length) return length;
  auto it = std::upper_bound(clusters.begin(), clusters.end(), offset,
                             [](std::size_t o, const LineCluster& c) { return o < c.from; });
  return it == clusters.end() ? length : it->from;
}

std::size_t TextLine::previous_boundary(std::size_t offset) const {
  if (offset == 0 || clusters.empty()) return 0;
  auto it = std::lower_bound(clusters.begin(), clusters.end(), std::min(offset, length),
                             [](const LineCluster& c, std::size_t o) { return c.from < o; });
  return it == clusters.begin() ? 0 : std::prev(it)->from;
}

float TextLine::caret_x(std::size_t offset) const {
  if (clusters.empty()) return 0;
  offset = boundary_at_or_before(offset);
  const LineCluster* after = nullptr;
  const LineCluster* before = nullptr;
  auto it = std::lower_bound(clusters.begin(), clusters.end(), offset,
                             [](const LineCluster& c, std::size_t o) { return c.from < o; });
  if (it != clusters.end()) after = &*it;
  if (it != clusters.begin()) before = &*std::prev(it);
  auto leading = [](const LineCluster& c) { return c.right_to_left() ? c.right : c.left; };
  auto trailing = [](const LineCluster& c) { return c.right_to_left() ? c.left : c.right; };
  if (after && before && before->level < after->level) return trailing(*before);
  if (after) return leading(*after);
  return trailing(*before);
}

std::vector<std::size_t> TextLine::visual_clusters() const {
  std::vector<std::size_t> order(clusters.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const float ma = clusters[a].left + clusters[a].right, mb = clusters[b].left + clusters[b].right;
    return ma < mb;
  });
  return order;
}

std::size_t TextLine::offset_at(float x) const {
  if (clusters.empty()) return 0;
  auto left_edge = [](const LineCluster& c) { return c.right_to_left() ? c.to : c.from; };
  auto right_edge = [](const LineCluster& c) { return c.right_to_left() ? c.from : c.to; };
  const std::vector<std::size_t> order = visual_clusters();
  const LineCluster* last = nullptr;
  std::size_t offset = 0;
  float edge = 0;
  bool found = false;
  for (std::size_t i : order) {
    const LineCluster& c = clusters[i];
    if (c.right <= c.left) continue;  // draws nothing: reached from its neighbours
    last = &c;
    if (x < c.right) {
      const bool left = x < (c.left + c.right) / 2;
      offset = left ? left_edge(c) : right_edge(c);
      edge = left ? c.left : c.right;
      found = true;
      break;
    }
  }
  if (!last) return right_to_left() ? 0 : length;
  if (!found) offset = right_edge(*last), edge = last->right;
  // Where two runs meet, the edge is the end of one cluster and the start of
  // another; the offset whose caret is drawn on that edge is the one meant.
  constexpr float kSame = 0.5f;
  if (std::abs(caret_x(offset) - edge) <= kSame) return offset;
  for (const LineCluster& c : clusters) {
    for (std::size_t o : {left_edge(c), right_edge(c)}) {
      const float at = o == left_edge(c) ? c.left : c.right;
      if (std::abs(at - edge) <= kSame && std::abs(caret_x(o) - edge) <= kSame) return o;
    }
  }
  return offset;
}

std::vector<std::pair<float, float>> TextLine::selection(std::size_t from, std::size_t to) const {
  std::vector<std::pair<float, float>> pieces;
  if (from >= to) return pieces;
  for (std::size_t i : visual_clusters()) {
    const LineCluster& c = clusters[i];
    if (c.from < from || c.to > to || c.right <= c.left) continue;
    if (!pieces.empty() && c.left <= pieces.back().second + 0.01f)
      pieces.back().second = std::max(pieces.back().second, c.right);
    else
      pieces.push_back({c.left, c.right});
  }
  return pieces;
}

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
  // Straight over the bytes: a masked field's secret is never copied.
  std::vector<std::size_t> out{0};
  utf8proc_int32_t state = 0, previous = -1;
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t c = 0;
    const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                       static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    if (used <= 0) c = 0xFFFD;
    if (previous >= 0 && grapheme_break(static_cast<char32_t>(previous), static_cast<char32_t>(c), state))
      out.push_back(at);
    previous = c;
    at += used > 0 ? static_cast<std::size_t>(used) : 1;
  }
  if (!text.empty()) out.push_back(text.size());
  return out;
}

std::size_t ShapeCache::Hash::operator()(const Word& w) const {
  // FNV-1a over the characters, then the face, script and direction.
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (char32_t c : w.text) mix(c);
  mix(static_cast<std::uint64_t>(w.face) << 1 | (w.right_to_left ? 1 : 0));
  mix(w.script);
  return static_cast<std::size_t>(h);
}

const std::vector<ShapedGlyphUnits>* ShapeCache::find(const Word& word) const {
  auto it = words_.find(word);
  return it == words_.end() ? nullptr : &it->second.glyphs;
}

void ShapeCache::insert(const Word& word, std::vector<ShapedGlyphUnits> glyphs) {
  // Past the budget the cache starts again: the words of the texts shown
  // now come back at once.
  if (characters_ > kBudgetCharacters) clear();
  auto text = std::make_unique<std::u32string>(word.text);
  Word key = word;
  key.text = *text;
  if (words_.emplace(key, Kept{std::move(text), std::move(glyphs)}).second) characters_ += key.text.size();
}

void ShapeCache::clear() {
  words_.clear();
  characters_ = 0;
}

const LineFaces& embedded_line_faces(std::uint8_t font_kind) {
  static const std::array<EmbeddedFaces, 4> kinds{EmbeddedFaces{0}, EmbeddedFaces{1}, EmbeddedFaces{2},
                                                  EmbeddedFaces{3}};
  return kinds[font_kind & 3];
}

}  // namespace quobra
