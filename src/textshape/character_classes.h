#pragma once
// The character classes that decide which face draws a character: the three
// shaped scripts by code-point range, and strong (Alphabetic or Numeric)
// against neutral characters.

namespace quobra {

bool is_devanagari_class(char32_t c);  // U+0900-097F, U+A8E0-A8FF, U+1CD0-1CFF
bool is_bengali_class(char32_t c);     // U+0980-09FF
bool is_arabic_class(char32_t c);      // Arabic and its supplements and presentation forms
inline bool is_indic(char32_t c) { return is_devanagari_class(c) || is_bengali_class(c); }

// Letters and digits of any script, and the combining vowel signs of the
// shaped scripts; everything else (spaces, punctuation, symbols, joiners)
// is neutral.
bool is_strong_character(char32_t c);

// Whether a label holding this character must be shaped rather than drawn as
// toolkit text: any character of the three shaped scripts.
bool needs_shaping(char32_t c);

}  // namespace quobra
