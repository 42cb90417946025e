/*
 * Changes the case of a name in one pass, with a single template behind both public functions.
 * ASCII bytes are shifted by arithmetic, other valid UTF-8 is decoded, mapped and encoded again,
 * and bytes that do not decode are copied. The result may therefore be longer or shorter than the
 * input, but malformed text never makes the call fail.
 */
#include "oxtel/model/name_case.h"

#include <utf8proc.h>

namespace quobra {

namespace {

void append_utf8(std::string& out, utf8proc_int32_t cp) {
  // Four bytes are enough for the longest UTF-8 sequence.
  utf8proc_uint8_t bytes[4];
  const auto n = utf8proc_encode_char(cp, bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
}

// The few full mappings that differ from the one-to-one ones utf8proc gives.
bool append_special(std::string& out, utf8proc_int32_t cp, bool upper) {
  if (!upper && cp == 0x0130) {  // İ lowers to i and a combining dot above
    out += "i\xCC\x87";
    return true;
  }
  if (upper && cp == 0x00DF) {  // ß uppers to SS
    out += "SS";
    return true;
  }
  return false;
}

template <bool Upper>
std::string map_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t left = text.size();
  while (left > 0) {
    if (*p < 0x80) {
      char c = static_cast<char>(*p);
      if (Upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!Upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      out.push_back(c);
      ++p;
      --left;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const auto n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(left), &cp);
    // Only one byte is passed over, so a valid sequence starting right after a stray byte is still
    // decoded and mapped.
    if (n <= 0) {
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    if (!append_special(out, cp, Upper)) append_utf8(out, Upper ? utf8proc_toupper(cp) : utf8proc_tolower(cp));
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace

std::string unicode_lower(std::string_view text) { return map_case<false>(text); }
std::string unicode_upper(std::string_view text) { return map_case<true>(text); }

}  // namespace quobra
