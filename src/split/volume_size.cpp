/*
 * Reads a typed size in three steps: tidy the text, split it into a number and a unit, then
 * multiply and check the range. A failure at any step gives none, never a partial value.
 */
#include "split/volume_size.h"

#include <charconv>
#include <cmath>
#include <string>

#include "util/text_trim.h"

namespace quobra {

namespace {

std::optional<double> unit_scale(std::string unit) {
  for (char& c : unit)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (unit.empty() || unit == "b" || unit == "o") return 1.0;
  if (unit == "k" || unit == "kb" || unit == "kib") return 1024.0;
  if (unit == "m" || unit == "mb" || unit == "mib") return 1048576.0;
  if (unit == "g" || unit == "gb" || unit == "gib") return 1073741824.0;
  if (unit == "t" || unit == "tb" || unit == "tib") return 1099511627776.0;
  return std::nullopt;
}

bool is_number_char(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

std::optional<std::uint64_t> parse_volume_size(std::string_view text) {
  std::string t;
  for (char c : trim_whitespace(text)) {
    if (c == ' ') continue;
    t += c == ',' ? '.' : c;
  }
  if (t.empty()) return std::nullopt;
  std::size_t n = 0;
  while (n < t.size() && is_number_char(t[n])) ++n;
  // Whatever follows the number must be a known unit as a whole: "1e3" leaves "e3" and is refused.
  auto scale = unit_scale(t.substr(n));
  if (!scale) return std::nullopt;
  // from_chars reads the C locale's format whatever the process locale is;
  // it takes no leading '+', which a typed number may carry.
  std::string_view number(t.data(), n);
  if (number.starts_with('+')) number.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value,
                                   std::chars_format::fixed);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
  double bytes = value * *scale;
  // The range is checked before rounding, so 0.5 bytes is refused instead of becoming 1. Exactly
  // 2^63 passes and still fits the unsigned result, which keeps the cast defined.
  if (!(bytes >= 1) || bytes > 9223372036854775808.0) return std::nullopt;
  return static_cast<std::uint64_t>(std::round(bytes));
}

}  // namespace quobra
