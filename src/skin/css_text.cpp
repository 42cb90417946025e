/*
 * Prefix, suffix and white-space helpers for text that may hold UTF-8.
 */
#include "skin/css_text.h"

#include "util/unicode_trim.h"

namespace quobra::skin::detail {

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// pos must be below text.size(), since the first byte is read unchecked.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte == ' ' || (byte >= '\t' && byte <= '\r')) return 1;
  if (byte < 0x80) return 0;
  // Decode one UTF-8 sequence; malformed bytes are simply not white space.
  std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
  // Stray continuation bytes have length 0, and a sequence cut off by the end of the text is never
  // read past it.
  if (length == 0 || pos + length > text.size()) return 0;
  // Keeps the lead byte's payload bits. For C2 A0 the mask is 0x1F, leaving 2, and the loop makes
  // (2 << 6) | 0x20 = U+00A0.
  char32_t c = byte & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[pos + k]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  return is_unicode_white_space(c) ? length : 0;
}

}  // namespace quobra::skin::detail
