/*
 * Answers two separate questions about a single code point, without any state: fixed ranges tell
 * whether it belongs to a shaped script, and its Unicode general category tells whether it is
 * strong. The ranges affect the second answer only for non-spacing marks.
 */
#include "textshape/character_classes.h"

#include <utf8proc.h>

namespace quobra {

namespace {

constexpr bool within(char32_t c, char32_t low, char32_t high) { return c >= low && c <= high; }

}  // namespace

bool is_devanagari_class(char32_t c) {
  return within(c, 0x0900, 0x097F) || within(c, 0xA8E0, 0xA8FF) || within(c, 0x1CD0, 0x1CFF);
}

bool is_bengali_class(char32_t c) { return within(c, 0x0980, 0x09FF); }

bool is_arabic_class(char32_t c) {
  return within(c, 0x0600, 0x06FF) || within(c, 0x0750, 0x077F) || within(c, 0x08A0, 0x08FF) ||
         within(c, 0xFB50, 0xFDFF) || within(c, 0xFE70, 0xFEFF);
}

bool is_strong_character(char32_t c) {
  // Keeps the cast below from going negative.
  if (c > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_MC:
      return true;
    // U+0941 in the Devanagari range is strong, while U+0301 is neutral.
    case UTF8PROC_CATEGORY_MN:
      // Vowel signs and other marks of the shaped scripts are Alphabetic;
      // elsewhere a non-spacing mark (an accent) is neutral.
      return is_indic(c) || is_arabic_class(c);
    default:
      return false;
  }
}

// Independent of strength: the danda U+0964 is neutral punctuation, yet in range and so shaped.
bool needs_shaping(char32_t c) { return is_indic(c) || is_arabic_class(c); }

}  // namespace quobra
