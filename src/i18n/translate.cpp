#include "i18n/translate.h"

namespace quobra {

std::atomic<LanguageIndex> CURRENT_LANGUAGE{0};

LanguageIndex choose_language() { return 0; }

std::string_view translate(std::string_view english) { return english; }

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

}  // namespace quobra
