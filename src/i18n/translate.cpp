#include "i18n/translate.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "i18n/translation_tables.h"
#include "settings/settings_file.h"
#include "util/display_text.h"
#include "util/unicode_trim.h"

namespace quobra {

std::atomic<LanguageIndex> CURRENT_LANGUAGE{0};

namespace {

constexpr std::array<std::string_view, 10> kCodes{"en", "zh", "hi", "es", "ar", "fr", "bn", "pt", "ru", "id"};

std::optional<LanguageIndex> recognised(std::optional<std::string> value) {
  if (!value || display_text(*value) != *value) return std::nullopt;
  LanguageIndex index = parse_language_code(*value);
  if (index == kUnknownLanguage) return std::nullopt;
  return index;
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

LanguageIndex parse_language_code(std::string_view text) {
  std::string code(trim_unicode_space(text));
  for (char& c : code) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::size_t cut = code.find_first_of("-.@_");
  std::string_view head = std::string_view(code).substr(0, cut);
  if (head.size() != 2) return kUnknownLanguage;
  if (head == "in") return 9;
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    if (head == kCodes[i]) return static_cast<LanguageIndex>(i);
  }
  return kUnknownLanguage;
}

std::string_view language_code(LanguageIndex language) { return kCodes[language % 10]; }

LanguageIndex choose_language() {
  if (auto l = recognised(env_text("QUOBRA_GUI_LANG"))) return *l;
  if (auto l = recognised(settings_get("language"))) return *l;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
    if (auto l = recognised(env_text(name))) return *l;
  }
  return 0;
}

std::string_view lookup_translation(std::string_view english) {
  LanguageIndex language = CURRENT_LANGUAGE.load(std::memory_order_relaxed) % 10;
  for (const TranslationRow& row : translation_table(language)) {
    if (row.english == english) return row.translated;
  }
  return english;
}

std::string_view translate(std::string_view english) { return lookup_translation(english); }

std::string fill_placeholders(std::string_view templ, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(templ.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && next < args.size()) {
      out += args[next++];
      ++i;
    } else {
      out += templ[i];
    }
  }
  return out;
}

namespace {

// Calls f on each code point of UTF-8 text until it returns true; a cut
// sequence at the end is not looked at.
template <class Predicate>
bool any_code_point(std::string_view text, Predicate f) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size()) break;
    char32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    if (f(c)) return true;
    i += length;
  }
  return false;
}

bool right_to_left_letter(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool bidi_control(char32_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A value that would change the order of the line it is set into: it holds
// a right-to-left letter, which would turn a left-to-right line around or
// join the words beside it, or a direction control of its own.
bool reorders_its_line(std::string_view value) {
  return any_code_point(value, [](char32_t c) { return right_to_left_letter(c) || bidi_control(c); });
}

}  // namespace

bool is_right_to_left_text(std::string_view text) { return any_code_point(text, right_to_left_letter); }

std::string isolated_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 6);
  out += "\xE2\x81\xA8";  // FIRST STRONG ISOLATE
  out += value;
  out += "\xE2\x81\xA9";  // POP DIRECTIONAL ISOLATE
  return out;
}

bool interface_is_right_to_left() { return CURRENT_LANGUAGE.load(std::memory_order_relaxed) % 10 == 4; }

std::string display_value(std::string_view value) {
  if (interface_is_right_to_left() || reorders_its_line(value)) return isolated_value(value);
  return std::string(value);
}

std::string fill_translation(std::string_view templ, const std::vector<std::string>& args) {
  // In a right-to-left line every value keeps its own order ("(8 B)" stays
  // whole); a template without Arabic letters ("{} / {}") is still shown in
  // a right-to-left line of an Arabic window. In any other line only a value
  // that would reorder it is set apart: "Extract “Пакет 包 حزمة”" keeps
  // the verb first and the name's words in their own order.
  const bool right_to_left = interface_is_right_to_left() || is_right_to_left_text(templ);
  std::vector<std::string> values;
  values.reserve(args.size());
  for (const std::string& arg : args)
    values.push_back(right_to_left || reorders_its_line(arg) ? isolated_value(arg) : arg);
  return fill_placeholders(templ, values);
}

}  // namespace quobra
