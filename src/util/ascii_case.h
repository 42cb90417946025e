#pragma once
// Comparing names whose letter case does not matter to the machine reading
// them (URI schemes, program names in a folder listing): only A–Z fold, so
// the answer never depends on the locale or on how other letters are cased.

#include <cstddef>
#include <string_view>

namespace quobra {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace quobra
