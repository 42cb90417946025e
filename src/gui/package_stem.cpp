/*
 * Turns a free-form name into a file stem: letters, digits, spaces, hyphens, dots and underscores
 * stay, anything else becomes an underscore, and the ends are tidied. For example, "a/b:c" gives
 * "a_b_c".
 */
#include "gui/package_stem.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "util/unicode_trim.h"

namespace quobra {

namespace {

// Alphabetic or Numeric in the Unicode sense.
bool is_unicode_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const std::int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view without_end_dots(std::string_view s) {
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string package_file_stem(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // Moves at past one code point and sets c negative for ill-formed bytes, hence the c >= 0 test
    // before the property lookup.
    U8_NEXT(bytes, at, length, c);
    if (c == ' ' || c == '-' || c == '.' || c == '_' || (c >= 0 && is_unicode_alphanumeric(c)))
      kept.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    else
      kept.push_back('_');  // also for a byte that is not UTF-8
  }
  // Trimmed twice because removing dots can bare more space: " . My file . " becomes ". My file
  // .", then " My file ", then "My file". A name of dots alone ends empty.
  std::string_view stem = trim_unicode_space(without_end_dots(trim_unicode_space(kept)));
  if (stem.empty()) return "package";
  return std::string(stem);
}

}  // namespace quobra
