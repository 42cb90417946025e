/*
 * Walks UTF-8 text one decoded character at a time and reports where it may be cut and which way
 * it reads. Every scan steps by the byte count from decode_at, so offsets fall on character
 * starts. bidi_nesting is the shared classifier: direction detection uses it to skip isolates, and
 * piece cutting to stay out of nested runs. Paragraphs are returned as views, so the source text
 * must outlive them, while the wrapping functions return new strings.
 */
#include "textshape/text_paragraphs.h"

#include <algorithm>

#include <fribidi.h>
#include <utf8proc.h>

namespace quobra {

namespace {

// One character and its length in bytes; a byte that is not UTF-8 is one
// neutral character (U+FFFD).
struct Decoded {
  char32_t c;
  std::size_t bytes;
};

Decoded decode_at(std::string_view text, std::size_t at) {
  utf8proc_int32_t c = 0;
  const auto used = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                     static_cast<utf8proc_ssize_t>(text.size() - at), &c);
  // Stepping one byte over a bad sequence keeps every scanning loop moving. Callers pass `at`
  // below the size, since an empty rest would also count as one byte.
  if (used <= 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(used)};
}

constexpr char32_t kLri = 0x2066, kRli = 0x2067, kFsi = 0x2068, kPdi = 0x2069;

void append_utf8(std::string& out, char32_t c) {
  utf8proc_uint8_t buffer[4];
  const auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::string wrapped(std::string_view text, char32_t opening) {
  std::string out;
  // The opening mark and the PDI take three bytes each in UTF-8.
  out.reserve(text.size() + 6);
  append_utf8(out, opening);
  out += text;
  append_utf8(out, kPdi);
  return out;
}

// These ranges include punctuation such as U+3002, so wide_script_break_between still has to
// consult its two lists.
bool is_wide_script(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

}  // namespace

std::vector<std::string_view> split_paragraphs(std::string_view text) {
  std::vector<std::string_view> paragraphs;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    paragraphs.push_back(text.substr(start, i - start));
    // In "one\r\ntwo" the cut is at 3 and the next start is 5; without the skip the LF would add
    // an empty paragraph.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  paragraphs.push_back(text.substr(start));
  return paragraphs;
}

TextDirection first_strong_direction(std::string_view paragraph) {
  // In RLI FSI a PDI PDI the count goes 1, 2, 1, 0, so "a" is passed over and the next strong
  // letter decides.
  int isolates = 0;
  for (std::size_t at = 0; at < paragraph.size();) {
    const Decoded d = decode_at(paragraph, at);
    at += d.bytes;
    const BidiNesting nesting = bidi_nesting(d.c);
    if (nesting == BidiNesting::OpensIsolate) {
      ++isolates;
      continue;
    }
    if (nesting == BidiNesting::ClosesIsolate) {
      if (isolates > 0) --isolates;
      continue;
    }
    if (isolates > 0) continue;
    const FriBidiCharType type = fribidi_get_bidi_type(d.c);
    if (type == FRIBIDI_TYPE_LTR) return TextDirection::LeftToRight;
    if (type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL) return TextDirection::RightToLeft;
  }
  return TextDirection::LeftToRight;
}

std::string with_direction(std::string_view text, TextDirection direction) {
  return wrapped(text, direction == TextDirection::RightToLeft ? kRli : kLri);
}

std::string isolated_content(std::string_view text) { return wrapped(text, kFsi); }

bool wide_script_break_between(char32_t before, char32_t after) {
  static constexpr std::u32string_view kNotFirst =
      U"、。，．：；！？）」』】〉》〕］｝〗〙”’・ー々〻ゝゞヽヾぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ,.:;!?)]}%";
  static constexpr std::u32string_view kNotLast = U"（「『【〈《〔［｛〖〘“‘([{";
  // One wide neighbour is enough: "ab中" may break at 2, but not between "a" and "b".
  if (!is_wide_script(before) && !is_wide_script(after)) return false;
  return kNotFirst.find(after) == std::u32string_view::npos && kNotLast.find(before) == std::u32string_view::npos;
}

std::vector<std::size_t> line_start_offsets(std::string_view paragraph) {
  std::vector<std::size_t> starts;
  char32_t previous = 0;
  for (std::size_t at = 0; at < paragraph.size();) {
    const Decoded d = decode_at(paragraph, at);
    // A space never starts a line, so "one two  three" gives 4 and 9, not 8.
    if (at > 0 && d.c != U' ' &&
        (previous == U' ' || (previous != 0 && wide_script_break_between(previous, d.c))))
      starts.push_back(at);
    previous = d.c;
    at += d.bytes;
  }
  return starts;
}

bool is_bidi_format_character(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || bidi_nesting(c) != BidiNesting::None;
}

BidiNesting bidi_nesting(char32_t c) {
  if (c >= kLri && c <= kFsi) return BidiNesting::OpensIsolate;
  if (c == kPdi) return BidiNesting::ClosesIsolate;
  // Must precede the range test below, which also covers U+202C.
  if (c == 0x202C) return BidiNesting::ClosesEmbedding;
  if (c >= 0x202A && c <= 0x202E) return BidiNesting::OpensEmbedding;
  return BidiNesting::None;
}

std::size_t paragraph_piece_end(std::string_view paragraph, std::size_t from, TextDirection direction,
                                std::size_t min_bytes, std::size_t max_bytes) {
  if (paragraph.size() - from <= max_bytes) return paragraph.size();
  const std::size_t limit = from + max_bytes;
  const auto of_direction = [direction](FriBidiCharType type) {
    return direction == TextDirection::LeftToRight ? type == FRIBIDI_TYPE_LTR
                                                   : type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL;
  };
  int nesting = 0;  // open embeddings, overrides and isolates
  bool after_space = false;
  std::size_t last_space = from, last_character = from;
  // The limit lies before the paragraph's end here, so there is a character to decode even at the
  // limit itself, and a piece may be exactly max_bytes long.
  for (std::size_t at = from; at <= limit;) {
    const Decoded d = decode_at(paragraph, at);
    const FriBidiCharType type = fribidi_get_bidi_type(d.c);
    if (at > from) {
      // Nesting does not yet count the character at `at`, so a space just before an opening mark
      // still qualifies as last_space.
      if (after_space && nesting == 0) {
        if (at - from >= min_bytes && of_direction(type)) return at;
        last_space = at;
      }
      // A combining mark is no place to cut, as it would lose its base letter.
      if (type != FRIBIDI_TYPE_NSM) last_character = at;
    }
    switch (bidi_nesting(d.c)) {
      case BidiNesting::OpensIsolate:
      case BidiNesting::OpensEmbedding: ++nesting; break;
      case BidiNesting::ClosesIsolate:
      // A piece may start inside an isolate that was too long to fit, so its closing mark can
      // arrive with nothing open.
      case BidiNesting::ClosesEmbedding: nesting = std::max(nesting - 1, 0); break;
      case BidiNesting::None: break;
    }
    after_space = type == FRIBIDI_TYPE_WS;
    at += d.bytes;
  }
  // This fallback ignores min_bytes: "x " before an overlong isolate is cut at 2 even when the
  // minimum is 4.
  if (last_space > from) return last_space;
  if (last_character > from) return last_character;
  // Reached when only combining marks follow the first character up to the limit; taking that
  // character alone keeps the result beyond `from`.
  return from + decode_at(paragraph, from).bytes;
}

}  // namespace quobra
