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

// The language tr() translates into; written by the entry points.
extern std::atomic<LanguageIndex> CURRENT_LANGUAGE;

// The language chosen from the environment and the settings; 0 when none is
// recognised.
LanguageIndex choose_language();

// The translation of an English text into CURRENT_LANGUAGE, or the text itself.
std::string_view translate(std::string_view english);

// Replaces each "{}" of the template, in order, with the next argument;
// surplus placeholders stay as they are.
std::string fill_placeholders(std::string_view templ, const std::vector<std::string>& args);

template <class... Args>
std::string tr(std::string_view english, const Args&... args) {
  return fill_placeholders(translate(english), {fmt::format("{}", args)...});
}

}  // namespace quobra
