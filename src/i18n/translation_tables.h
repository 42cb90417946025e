#pragma once
// The translation catalogue: for each language other than English, an ordered
// list of (English key, translation) rows. All tables hold the same keys in
// the same order, and each translation has the same "{}" placeholders as its
// key, in the same order, since they are filled strictly left to right.

#include <span>
#include <string_view>

#include "i18n/translate.h"

namespace quobra {

struct TranslationRow {
  std::string_view english;
  std::string_view translated;
};

// The rows of one language, in storage order; empty for English (0).
// The language is taken modulo 10.
std::span<const TranslationRow> translation_table(LanguageIndex language);

}  // namespace quobra
