#include "textshape/text_shaper.h"

#include <algorithm>
#include <memory>

#include <fribidi.h>
#include <hb.h>
#include <utf8proc.h>

#include "textshape/character_classes.h"
#include "textshape/font_faces.h"
#include "textshape/text_line_layout.h"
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

bool is_paragraph_separator(char32_t c) { return fribidi_get_bidi_type(c) == FRIBIDI_TYPE_BS; }

// Calls each(paragraph) for the paragraphs of a text, cut at every
// paragraph separator (a CR LF pair ends one paragraph); bytes that are not
// UTF-8 are shown as U+FFFD first.
template <typename Each>
void for_each_paragraph(std::string_view text, Each each) {
  std::string valid;
  if (!is_valid_utf8(text)) {
    valid = display_text(text);
    text = valid;
  }
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t c = 0;
    const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                       static_cast<utf8proc_ssize_t>(text.size() - at), &c);
    const std::size_t n = used > 0 ? static_cast<std::size_t>(used) : 1;
    if (used > 0 && is_paragraph_separator(static_cast<char32_t>(c))) {
      each(text.substr(start, at - start));
      if (c == U'\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
      start = at + n;
    }
    at += n;
  }
  each(text.substr(start));
}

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
// beside Chinese is the Latin face's. The replacement character that stands
// for bytes that are not UTF-8 has a face of its own, in the label's weight.
// When no face has it, the character goes where its neighbours are
// (shaped-script characters stay with their cluster) and is drawn as that
// face's missing-glyph shape.
int neutral_face(char32_t c, FontKind kind, int earlier, int later) {
  const int weight = kind & 1;
  const int candidates[] = {earlier,    later,      script_face(c, kind), kind & 3,
                            4 + weight, 6 + weight, 8 + weight};
  for (int face : candidates)
    if (face != kUnresolved && face != kSymbolFace && face_glyph_for(face, c) != 0) return face;
  if (face_glyph_for(kSymbolFace, c) != 0) return kSymbolFace;
  if (const int replacement = kReplacementFace + weight; face_glyph_for(replacement, c) != 0) return replacement;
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
    if (bidi_nesting(c) == BidiNesting::OpensIsolate) ++isolates;
    else if (bidi_nesting(c) == BidiNesting::ClosesIsolate) isolates = std::max(isolates - 1, 0);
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
  for_each_paragraph(text, [&](std::string_view paragraph) {
    const TextLine line = lay_out_line(paragraph, embedded_line_faces(0), 16,
                                       {right_to_left ? TextDirection::RightToLeft : TextDirection::LeftToRight});
    for (const LineRun& run : line.runs) {
      std::u32string run_text;
      for (char32_t c : decode(paragraph.substr(run.from, run.to - run.from)))
        if (!is_bidi_format_character(c)) run_text.push_back(c);
      if (run.level % 2) out.append(run_text.rbegin(), run_text.rend());
      else out += run_text;
    }
  });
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
  const bool right_to_left = right_to_left_outside_isolates(decode(text));
  ShapedRun result;
  bool in_use[kShapingFaceCount] = {};
  in_use[kind & 3] = true;
  float pen = 0;
  // Paragraphs follow each other on the line; the separator only ends its
  // paragraph (no face has a glyph for a line break).
  for_each_paragraph(text, [&](std::string_view paragraph) {
    const TextLine line =
        lay_out_line(paragraph, embedded_line_faces(kind), pixel_size,
                     {right_to_left ? TextDirection::RightToLeft : TextDirection::LeftToRight});
    for (const LineGlyph& g : line.glyphs)
      result.glyphs.push_back({static_cast<std::uint8_t>(g.face), pen + g.x, g.y, static_cast<std::uint16_t>(g.glyph)});
    for (int face : line.faces_in_use) in_use[face] = true;
    pen += line.width;
  });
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
