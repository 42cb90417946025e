/*
 * Turns raw UTF-8 bytes into caret stops and word stops. The moves rest on two steps:
 * char_boundary_at_or_before pulls an arbitrary offset back to a character start, and decode_char
 * reads the character there and tells how many bytes to advance. A broken byte counts as a
 * character of one byte, so walks in both directions keep making progress over damaged text.
 * Nothing is kept between calls.
 */
#include "toolkit/text_boundaries.h"

namespace quobra::toolkit {
namespace {

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Beyond ASCII this is a list of exceptions: what is not listed belongs to a word, so a run of
// Chinese characters is one word, and U+FFFD from a broken byte counts as a letter.
bool word_char(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // Spaces and the common wide punctuation of the languages shown.
  switch (c) {
    case 0xA0: case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2009: case 0x200B: case 0x3000:
    case 0x3001: case 0x3002: case 0xFF0C: case 0x060C: case 0x061B: case 0x061F: case 0x0964: case 0x0965:
    case 0x2026: case 0x2014: case 0x2013:
      return false;
    default:
      return true;
  }
}

}  // namespace

DecodedChar decode_char(std::string_view text, std::size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b == '\r') return {U'\r', pos + 1 < text.size() && text[pos + 1] == '\n' ? 2u : 1u};
  if (b < 0x80) return {b, 1};
  int extra = 0;
  char32_t cp = 0;
  // The smallest code point that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and is
  // refused further down as an overlong form.
  char32_t min = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (pos + static_cast<std::size_t>(extra) >= text.size()) return {0xFFFD, 1};
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(text[pos + k]);
    if (!continuation(c)) return {0xFFFD, 1};
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0xFFFD, 1};
  return {cp, static_cast<std::size_t>(extra) + 1};
}

bool is_line_break(char32_t c) { return c == U'\n' || c == U'\r'; }

std::size_t char_boundary_at_or_before(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  // Back over at most three continuation bytes to a lead byte, then check
  // that the character decoded from there really covers pos.
  std::size_t start = pos;
  for (int k = 0; k < 3 && start > 0 && continuation(static_cast<unsigned char>(text[start])); ++k) --start;
  // For "é" (C3 A9) and pos 1, start is 0 and 0 + 2 > 1, so 0 stands. For "a" and a lone 80, 0 + 1
  // <= 1, so pos is kept.
  if (start < pos) {
    DecodedChar c = decode_char(text, start);
    if (start + c.bytes <= pos) start = pos;  // pos is a stray continuation byte: a character of its own
  }
  // The LF of a CR LF pair is inside the break.
  if (start > 0 && text[start] == '\n' && text[start - 1] == '\r') --start;
  return start;
}

std::size_t next_char(std::string_view text, std::size_t pos) {
  pos = char_boundary_at_or_before(text, pos);
  if (pos >= text.size()) return text.size();
  return pos + decode_char(text, pos).bytes;
}

std::size_t previous_char(std::string_view text, std::size_t pos) {
  pos = char_boundary_at_or_before(text, pos);
  if (pos == 0) return 0;
  // pos is a boundary here, so pos - 1 lies in the character before it. In "a\r\nb" offset 3 leads
  // to 2, the LF, which falls back to 1.
  return char_boundary_at_or_before(text, pos - 1);
}

// Skips what is no word, then the word: in "ab, cd" offset 2 goes to 6.
std::size_t next_word_end(std::string_view text, std::size_t pos) {
  pos = char_boundary_at_or_before(text, pos);
  while (pos < text.size() && !word_char(decode_char(text, pos).code_point)) pos = next_char(text, pos);
  while (pos < text.size() && word_char(decode_char(text, pos).code_point)) pos = next_char(text, pos);
  return pos;
}

// Judges the character before the caret, not the one after it: in "ab, cd" offset 4 goes to 0.
std::size_t previous_word_start(std::string_view text, std::size_t pos) {
  pos = char_boundary_at_or_before(text, pos);
  auto before_is_word = [&](std::size_t p) {
    return p > 0 && word_char(decode_char(text, previous_char(text, p)).code_point);
  };
  while (pos > 0 && !before_is_word(pos)) pos = previous_char(text, pos);
  while (before_is_word(pos)) pos = previous_char(text, pos);
  return pos;
}

ByteRange word_around(std::string_view text, std::size_t pos) {
  pos = char_boundary_at_or_before(text, pos);
  if (pos >= text.size() || !word_char(decode_char(text, pos).code_point)) return {pos, pos};
  std::size_t from = pos, to = pos;
  while (from > 0 && word_char(decode_char(text, previous_char(text, from)).code_point))
    from = previous_char(text, from);
  while (to < text.size() && word_char(decode_char(text, to).code_point)) to = next_char(text, to);
  return {from, to};
}

// "aé" is 3 bytes; with max 2 the cut falls inside "é" and the answer is 1.
std::size_t utf8_prefix_length(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text.size();
  return char_boundary_at_or_before(text, max);
}

}  // namespace quobra::toolkit
