#include "settings/settings_text.h"

#include "util/utf8_check.h"

namespace quobra {
namespace {

// Calls `each(raw)` for every line, raw being the line's bytes without its
// LF (a CR before it included). A final LF does not start a further line.
template <class Each>
void for_each_raw_line(std::string_view text, Each each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    each(text.substr(start, end - start));
    start = end + 1;
  }
}

// The line without the one CR that ends it, if any. A last line with CR but
// no LF is read the same way, so that a rewrite (which adds the LF) never
// changes what the line says.
std::string_view without_final_cr(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  return raw;
}

bool is_entry(std::string_view line) {
  return line.size() <= kMaxSettingsLineBytes && line.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos &&
         is_valid_utf8(line);
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The line begins with the exact bytes key + "=".
bool is_line_of(std::string_view line, std::string_view key) {
  return line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=';
}

}  // namespace

bool is_blank_setting_text(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    auto b = static_cast<unsigned char>(line[i]);
    char32_t c = 0;
    std::size_t length = 0;
    if (b < 0x80) {
      c = b;
      length = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      length = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      length = 3;
    } else {
      return false;  // no white space lies beyond the 3-byte range
    }
    if (i + length > line.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto cont = static_cast<unsigned char>(line[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!is_unicode_space(c)) return false;
    i += length;
  }
  return true;
}

bool is_settings_entry(std::string_view raw) { return is_entry(without_final_cr(raw)); }

std::optional<std::string_view> settings_line_value(std::string_view raw, std::string_view key) {
  std::string_view line = without_final_cr(raw);
  // The prefix is checked first: it is the cheap test that fails for almost
  // every line.
  if (!is_line_of(line, key) || !is_entry(line)) return std::nullopt;
  return line.substr(key.size() + 1);
}

std::optional<std::string> settings_value_in(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  for_each_raw_line(text, [&](std::string_view raw) {
    if (found) return;
    if (auto value = settings_line_value(raw, key)) found = std::string(*value);
  });
  return found;
}

std::string settings_text_with(std::string_view text, std::string_view key, std::string_view value) {
  std::string out;
  out.reserve(text.size() + key.size() + value.size() + 2);
  for_each_raw_line(text, [&](std::string_view raw) {
    std::string_view line = without_final_cr(raw);
    if (!is_entry(line)) {
      out.append(raw);
    } else {
      if (is_line_of(line, key) || is_blank_setting_text(line)) return;
      out.append(line);
    }
    out.push_back('\n');
  });
  out.append(key);
  out.push_back('=');
  out.append(value);
  out.push_back('\n');
  return out;
}

SettingsEntryFault settings_entry_fault(std::string_view key, std::string_view value) {
  auto has = [&](std::string_view bytes) {
    return key.find_first_of(bytes) != std::string_view::npos || value.find_first_of(bytes) != std::string_view::npos;
  };
  if (has("\r\n")) return SettingsEntryFault::LineBreak;
  if (has(std::string_view("\0", 1)) || !is_valid_utf8(key) || !is_valid_utf8(value)) return SettingsEntryFault::NotText;
  if (key.size() + 1 + value.size() > kMaxSettingsLineBytes) return SettingsEntryFault::TooLong;
  return SettingsEntryFault::None;
}

}  // namespace quobra
