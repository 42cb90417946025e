#pragma once
// Test support: the characters the programs set into texts themselves, beside
// the translations and the names they show, which must therefore be drawn by
// the built-in faces whatever the language and whatever the machine has.

#include <array>

namespace quobra::testing_support {

struct InsertedCharacter {
  char32_t c;
  const char* where;
};

inline constexpr std::array<InsertedCharacter, 12> kInsertedCharacters{{
    {U'\uFFFD', "bytes of a name that are not UTF-8"},
    {U'\u2026', "a cut name or a running step"},
    {U'\u00B7', "the separators of results and details"},
    {U'\u2022', "a masked password, a character each"},
    {U'\u2192', "the results' sizes"},
    {U'\u201C', "a quoted search or name"},
    {U'\u201D', "a quoted search or name"},
    {U'\u2014', "the package form's empty fields"},
    {U'\u00D7', "a picture's size"},
    {U'\u00A7', "the legal statement's pill"},
    {U'\u25A3', "the cover's pill"},
    {U'\u2713', "a ticked box"},
}};

// The controls set around values (isolates) and before viewer rows (marks):
// they steer the order and are never drawn.
inline constexpr std::array<char32_t, 4> kInsertedControls{U'\u2068', U'\u2069', U'\u200E', U'\u200F'};

}  // namespace quobra::testing_support
