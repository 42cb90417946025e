#include "archiver/dialogs/package_stem.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "util/unicode_trim.h"

namespace quobra {

namespace {

// Alphabetic or Numeric in the Unicode sense, and the combining marks that
// belong to such letters: a virama, a nukta or an Arabic vowel sign is part
// of the word it sits in (हिन्दी without its virama reads as another word).
bool is_name_character(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const std::int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER ||
         type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// White space and dots taken from both ends until neither is left there: a
// name such as ". .notes" must not become the hidden file ".notes".
std::string_view without_end_dots_and_spaces(std::string_view s) {
  for (;;) {
    std::string_view trimmed = trim_unicode_space(s);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
    if (trimmed.size() == s.size()) return s;
    s = trimmed;
  }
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
    U8_NEXT(bytes, at, length, c);
    if (c == ' ' || c == '-' || c == '.' || c == '_' || (c >= 0 && is_name_character(c)))
      kept.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    else
      kept.push_back('_');  // also for a byte that is not UTF-8
  }
  std::string_view stem = without_end_dots_and_spaces(kept);
  if (stem.empty()) return "package";
  return std::string(stem);
}

}  // namespace quobra
