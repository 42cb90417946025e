#include "util/display_text.h"

#include <cstdint>

#include "util/utf8_check.h"

namespace quobra {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_control(char32_t cp, TerminalTextMode mode) {
  if (mode == TerminalTextMode::Statement && (cp == '\n' || cp == '\t')) return false;
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

}  // namespace

std::string terminal_safe_text(std::string_view bytes, TerminalTextMode mode) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = utf8_sequence_length(bytes);
    if (n == 0) {
      out += kReplacement;
      bytes.remove_prefix(1);
      continue;
    }
    if (is_control(utf8_scalar_value(bytes, n), mode))
      out += kReplacement;
    else
      out.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

std::string display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t n = utf8_sequence_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

}  // namespace quobra
