#pragma once
// Interface language and translation. Every interface text is written in
// English in the code and looked up here at the point of display; the English
// text is the key.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace quobra {

// 0 English, 1 Chinese, 2 Hindi, 3 Spanish, 4 Arabic, 5 French, 6 Bengali,
// 7 Portuguese, 8 Russian, 9 Indonesian.
using LanguageIndex = std::uint8_t;

// What parse_language_code gives for a code it does not know; never a
// current language.
inline constexpr LanguageIndex kUnknownLanguage = 255;

// The language tr() translates into; written by the entry points. Readers take
// it modulo 10, so every stored byte names a language.
extern std::atomic<LanguageIndex> CURRENT_LANGUAGE;

// The language of a code or locale text: white space around it is ignored,
// letters compared without case, and only the part before the first "-", ".",
// "@" or "_" counts and must be two letters ("pt_BR.UTF-8" is Portuguese, "in"
// Indonesian, "fr:en" unknown). kUnknownLanguage when not recognised.
LanguageIndex parse_language_code(std::string_view text);

// The two-letter code of a language (taken modulo 10).
std::string_view language_code(LanguageIndex language);

// The language chosen from, in order, QUOBRA_GUI_LANG, the setting "language",
// LC_ALL, LC_MESSAGES, LANG and LANGUAGE: the first that is UTF-8 and
// recognised. 0 (English) when none is.
LanguageIndex choose_language();

// The translation of an English text into CURRENT_LANGUAGE, or the text itself
// when the language is English or its table has no such key.
std::string_view lookup_translation(std::string_view english);
std::string_view translate(std::string_view english);  // the same lookup

// Replaces each "{}" of the template, in order, with the next argument;
// surplus placeholders stay as they are and surplus arguments are ignored.
std::string fill_placeholders(std::string_view templ, const std::vector<std::string>& args);

// Whether a text is written right to left: it holds a letter of the Hebrew
// or Arabic scripts (or their presentation forms).
bool is_right_to_left_text(std::string_view text);

// A value set into a right-to-left sentence (a number, a size with its unit,
// a file name, a method) wrapped in first-strong isolate marks (U+2068 ...
// U+2069): it keeps its own order instead of being reordered with the words
// around it, so "(8 B)" does not read "(B 8)", and bidirectional controls
// inside a stored name cannot reach past it. The shaper consumes the marks.
std::string isolated_value(std::string_view value);

// Whether the interface language is written right to left (Arabic).
bool interface_is_right_to_left();

// A value set into a line built in code rather than from one template (a
// size or a duration after a translated word): isolated in a right-to-left
// interface, as it is elsewhere, and in every interface when it holds a
// right-to-left letter or a direction control.
std::string display_value(std::string_view value);

// fill_placeholders for a translated template, the one place where values
// meet interface words: in a right-to-left interface, and in any
// right-to-left template, each value is isolated, whatever the template's
// own letters; in every other line, a value holding a right-to-left letter
// or a direction control (a file, folder, archive, package or author name,
// a path) is isolated, so the line keeps the interface's direction and the
// value its own order. Other values are set in as they are.
std::string fill_translation(std::string_view templ, const std::vector<std::string>& args);

template <class... Args>
std::string tr(std::string_view english, const Args&... args) {
  return fill_translation(translate(english), {fmt::format("{}", args)...});
}

}  // namespace quobra
