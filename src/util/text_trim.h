#pragma once

#include <array>
#include <string_view>

namespace quobra {

// Without leading and trailing ASCII white space.
inline std::string_view trim_whitespace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

// Unicode white space beyond the ASCII spaces and controls: NEL, the no-break
// spaces, the typographic spaces, the line and paragraph separators and the
// ideographic space.
inline constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};

inline bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Valid UTF-8 text without white space at either end.
inline std::string_view trim_unicode_whitespace(std::string_view text) {
  auto leading = [](std::string_view t) -> std::size_t {
    if (is_ascii_space(t.front())) return 1;
    for (std::string_view space : kWideSpaces)
      if (t.starts_with(space)) return space.size();
    return 0;
  };
  auto trailing = [](std::string_view t) -> std::size_t {
    if (is_ascii_space(t.back())) return 1;
    for (std::string_view space : kWideSpaces)
      if (t.ends_with(space)) return space.size();
    return 0;
  };
  for (std::size_t n; !text.empty() && (n = leading(text)) != 0;) text.remove_prefix(n);
  for (std::size_t n; !text.empty() && (n = trailing(text)) != 0;) text.remove_suffix(n);
  return text;
}

}  // namespace quobra
