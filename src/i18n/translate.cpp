#include "i18n/translate.h"

#include <array>
#include <cstdlib>
#include <optional>

#include "i18n/translation_tables.h"
#include "settings/settings_file.h"
#include "util/display_text.h"

namespace quobra {

std::atomic<LanguageIndex> CURRENT_LANGUAGE{0};

namespace {

constexpr std::array<std::string_view, 10> kCodes{"en", "zh", "hi", "es", "ar", "fr", "bn", "pt", "ru", "id"};

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at pos (up to three bytes, which covers every
// white-space character); a byte that starts no such sequence stands alone
// and is never white space.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  auto b = static_cast<unsigned char>(text[pos]);
  length = 1;
  std::size_t need = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 9;
  if (need == 0) return b;
  if (need == 9 || pos + need >= text.size()) return 0xFFFD;
  char32_t c = need == 1 ? (b & 0x1F) : (b & 0x0F);
  for (std::size_t k = 1; k <= need; ++k) {
    auto cont = static_cast<unsigned char>(text[pos + k]);
    if ((cont & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (cont & 0x3F);
  }
  length = need + 1;
  return c;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t first = text.size(), last = 0;
  for (std::size_t pos = 0, length = 0; pos < text.size(); pos += length) {
    if (!is_unicode_space(decode_at(text, pos, length))) {
      if (first == text.size()) first = pos;
      last = pos + length;
    }
  }
  if (first == text.size()) return {};
  return text.substr(first, last - first);
}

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

bool is_right_to_left_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > text.size()) break;
    char32_t c = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
    i += length;
  }
  return false;
}

std::string isolated_value(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 6);
  out += "\xE2\x81\xA8";  // FIRST STRONG ISOLATE
  out += value;
  out += "\xE2\x81\xA9";  // POP DIRECTIONAL ISOLATE
  return out;
}

std::string fill_translation(std::string_view templ, const std::vector<std::string>& args) {
  if (!is_right_to_left_text(templ)) return fill_placeholders(templ, args);
  std::vector<std::string> values;
  values.reserve(args.size());
  for (const std::string& arg : args) values.push_back(isolated_value(arg));
  return fill_placeholders(templ, values);
}

}  // namespace quobra
