#include "textshape/text_shaper.h"

#include <algorithm>
#include <memory>

#include <fribidi.h>
#include <hb.h>
#include <utf8proc.h>

#include "textshape/character_classes.h"
#include "textshape/font_faces.h"
#include "textshape/text_paragraphs.h"
#include "util/display_text.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

constexpr int kUnresolved = -1;

std::u32string decode(std::string_view text) {
  std::string valid;
  if (!is_valid_utf8(text)) {
    // Names from outside may hold any bytes; they are shown, never trusted.
    valid = display_text(text);
    text = valid;
  }
  std::u32string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t rest = static_cast<utf8proc_ssize_t>(text.size());
  while (rest > 0) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes, rest, &c);
    if (used <= 0) break;  // cannot happen on valid UTF-8
    out.push_back(static_cast<char32_t>(c));
    bytes += used;
    rest -= used;
  }
  return out;
}

int script_face(char32_t c, FontKind kind) {
  const int weight = kind & 1;
  if (is_devanagari_class(c)) return 4 + weight;
  if (is_bengali_class(c)) return 6 + weight;
  if (is_arabic_class(c)) return 8 + weight;
  // A letter of another script the Latin face lacks (a Chinese name in an
  // Arabic sentence) is drawn with the symbol face when that has it.
  if (face_glyph_for(kind & 3, c) == 0 && face_glyph_for(kSymbolFace, c) != 0) return kSymbolFace;
  return kind & 3;
}

struct LevelRun {
  std::u32string text;  // logical order, without the bidirectional controls
  FriBidiLevel level;
};

// Embeddings, overrides, isolates and marks steer the bidirectional
// algorithm and are then dropped: they have no glyph, and shaping one would
// draw a missing-glyph box.
bool is_bidi_control(char32_t c) { return is_bidi_format_character(c); }

// Rule L2 on whole runs: from the highest level down to the lowest odd one,
// reverse every sequence of runs at that level or above. The characters
// inside a run keep logical order; the shaper lays an odd run right to left.
void order_runs_visually(std::vector<LevelRun>& runs) {
  if (runs.empty()) return;
  int highest = 0, lowest_odd = 255;
  for (const LevelRun& run : runs) {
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

std::vector<LevelRun> visual_runs(const std::u32string& paragraph, bool right_to_left) {
  const auto length = static_cast<FriBidiStrIndex>(paragraph.size());
  std::vector<FriBidiChar> chars(paragraph.begin(), paragraph.end());
  std::vector<FriBidiCharType> types(paragraph.size());
  std::vector<FriBidiBracketType> brackets(paragraph.size());
  std::vector<FriBidiLevel> levels(paragraph.size());
  fribidi_get_bidi_types(chars.data(), length, types.data());
  fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
  FriBidiParType direction = right_to_left ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  const FriBidiParType imposed = direction;
  // Then rule L1 (trailing white space and separators back to the paragraph
  // level); with no output buffers the line reordering touches nothing else.
  // Either step fails only when out of memory: the whole paragraph then keeps
  // its own level.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0 ||
      fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), length, 0, imposed, levels.data(), nullptr,
                           nullptr) == 0) {
    std::fill(levels.begin(), levels.end(), right_to_left ? 1 : 0);
  }
  std::vector<LevelRun> runs;
  for (std::size_t i = 0; i < paragraph.size(); ++i) {
    if (is_bidi_control(paragraph[i])) continue;
    if (runs.empty() || runs.back().level != levels[i]) runs.push_back({{}, levels[i]});
    runs.back().text.push_back(paragraph[i]);
  }
  order_runs_visually(runs);
  return runs;
}

struct HbBuffer {
  hb_buffer_t* buffer = hb_buffer_create();
  ~HbBuffer() { hb_buffer_destroy(buffer); }
  HbBuffer() = default;
  HbBuffer(const HbBuffer&) = delete;
  HbBuffer& operator=(const HbBuffer&) = delete;
};

void shape_segment(const char32_t* text, std::size_t length, int face, bool right_to_left, float pixel_size,
                   float& pen, std::vector<ShapedGlyph>& out) {
  HbBuffer holder;
  hb_buffer_t* buffer = holder.buffer;
  hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text), static_cast<int>(length), 0,
                      static_cast<int>(length));
  hb_buffer_set_direction(buffer, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer);  // the script, from the characters
  hb_buffer_set_language(buffer, HB_LANGUAGE_INVALID);  // no language: the same forms in every locale
  hb_shape(shaping_font(face), buffer, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  const float scale = pixel_size / face_metrics(face).units_per_em;
  for (unsigned i = 0; i < count; ++i) {
    out.push_back({static_cast<std::uint8_t>(face), pen + static_cast<float>(positions[i].x_offset) * scale,
                   -(static_cast<float>(positions[i].y_offset) * scale), static_cast<std::uint16_t>(infos[i].codepoint)});
    pen += static_cast<float>(positions[i].x_advance) * scale;
  }
}

bool is_paragraph_separator(char32_t c) { return fribidi_get_bidi_type(c) == FRIBIDI_TYPE_BS; }

}  // namespace

FontKind font_kind_for_family(std::string_view family) {
  if (family == "ui") return 1;
  if (family == "display-light") return 2;
  if (family == "display") return 3;
  return 0;
}

namespace {

// The face for a neutral character: one that can draw it. The faces the
// strong characters around it decide come first (the nearest earlier face,
// then the nearest later strong one), then the face of its own script, then
// any face of the set; a punctuation mark of one script after a name in
// another (the Arabic question mark after «report.pdf») takes the face that
// has its glyph instead of drawing a missing-glyph box. The symbol face,
// which holds nearly every mark, comes after all of them even behind a Han
// letter, as it does in the toolkit's families: a quotation mark or a space
// beside Chinese is the Latin face's. When no face has it, the character
// goes where its neighbours are (shaped-script characters stay with their
// cluster) and is drawn as that face's missing-glyph shape.
int neutral_face(char32_t c, FontKind kind, int earlier, int later) {
  const int weight = kind & 1;
  const int candidates[] = {earlier,    later,      script_face(c, kind), kind & 3,
                            4 + weight, 6 + weight, 8 + weight};
  for (int face : candidates)
    if (face != kUnresolved && face != kSymbolFace && face_glyph_for(face, c) != 0) return face;
  if (face_glyph_for(kSymbolFace, c) != 0) return kSymbolFace;
  if (is_indic(c) || is_arabic_class(c)) {
    if (earlier != kUnresolved) return earlier;
    if (later != kUnresolved) return later;
  }
  return kind & 3;
}

}  // namespace

namespace {

// A line is laid out right to left when it holds an Arabic letter of its
// own. Content set into it in an isolate (a name "Пакет 包 حزمة" in an
// English headline) keeps its own order inside the isolate and does not
// turn the line around; an isolate ends with its PDI or its paragraph.
bool right_to_left_outside_isolates(const std::u32string& chars) {
  int isolates = 0;
  for (char32_t c : chars) {
    if (c == 0x2066 || c == 0x2067 || c == 0x2068) ++isolates;
    else if (c == 0x2069) isolates = std::max(isolates - 1, 0);
    else if (is_paragraph_separator(c)) isolates = 0;
    else if (isolates == 0 && is_arabic_class(c)) return true;
  }
  return false;
}

}  // namespace

bool is_right_to_left_line(std::string_view text) { return right_to_left_outside_isolates(decode(text)); }

std::u32string visual_order(std::string_view text) {
  const std::u32string chars = decode(text);
  const bool right_to_left = right_to_left_outside_isolates(chars);
  std::u32string out;
  for (std::size_t start = 0; start < chars.size();) {
    std::size_t end = start;
    while (end < chars.size() && !is_paragraph_separator(chars[end])) ++end;
    for (const LevelRun& run : visual_runs(chars.substr(start, end - start), right_to_left)) {
      if (run.level % 2) out.append(run.text.rbegin(), run.text.rend());
      else out += run.text;
    }
    start = end < chars.size() ? end + 1 : end;
  }
  return out;
}

std::vector<std::uint8_t> resolve_run_faces(const std::u32string& run, FontKind kind) {
  std::vector<int> faces(run.size(), kUnresolved);
  for (std::size_t i = 0; i < run.size(); ++i)
    if (is_strong_character(run[i])) faces[i] = script_face(run[i], kind);
  for (std::size_t i = 0; i < run.size(); ++i) {
    if (faces[i] != kUnresolved) continue;
    int earlier = kUnresolved, later = kUnresolved;
    for (std::size_t j = i; j-- > 0;) {
      if (faces[j] == kUnresolved) continue;
      earlier = faces[j];
      break;
    }
    std::size_t k = i + 1;
    while (k < run.size() && !is_strong_character(run[k])) ++k;
    if (k < run.size()) later = faces[k];
    faces[i] = neutral_face(run[i], kind, earlier, later);
  }
  return {faces.begin(), faces.end()};
}

ShapedRun shape_text_run(std::string_view text, FontKind kind, float pixel_size) {
  const std::u32string chars = decode(text);
  const bool right_to_left = right_to_left_outside_isolates(chars);
  ShapedRun result;
  bool in_use[kShapingFaceCount] = {};
  in_use[kind & 3] = true;
  float pen = 0;
  for (std::size_t start = 0; start < chars.size();) {
    std::size_t end = start;
    while (end < chars.size() && !is_paragraph_separator(chars[end])) ++end;
    const std::size_t next = end < chars.size() ? end + 1 : end;
    // The separator only ends its paragraph: no face has a glyph for a line
    // break, and shaping it would draw a missing-glyph box mid-line.
    const std::u32string paragraph = chars.substr(start, end - start);
    for (const LevelRun& run : visual_runs(paragraph, right_to_left)) {
      const std::u32string& run_text = run.text;
      const std::vector<std::uint8_t> faces = resolve_run_faces(run_text, kind);
      struct Segment {
        std::size_t start, end;
        int face;
      };
      std::vector<Segment> segments;
      for (std::size_t i = 0; i < run_text.size();) {
        std::size_t j = i + 1;
        while (j < run_text.size() && faces[j] == faces[i]) ++j;
        segments.push_back({i, j, faces[i]});
        i = j;
      }
      const bool odd = run.level % 2 != 0;
      if (odd) std::reverse(segments.begin(), segments.end());
      for (const Segment& segment : segments) {
        in_use[segment.face] = true;
        shape_segment(run_text.data() + segment.start, segment.end - segment.start, segment.face, odd, pixel_size,
                      pen, result.glyphs);
      }
    }
    start = next;
  }
  for (int face = 0; face < kShapingFaceCount; ++face) {
    if (!in_use[face]) continue;
    const FaceMetrics& metrics = face_metrics(face);
    const float scale = pixel_size / metrics.units_per_em;
    result.ascent = std::max(result.ascent, metrics.ascender * scale);
    result.descent = std::max(result.descent, -metrics.descender * scale);
    result.faces_in_use.push_back(static_cast<std::uint8_t>(face));
  }
  result.width = pen;
  return result;
}

}  // namespace quobra
