#include "skin/decimal_number.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace quobra::skin {
namespace {

template <typename Float>
std::optional<Float> parse_decimal(std::string_view text) {
  // from_chars takes no "+" sign, which style sheets and JSON writers use.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  Float value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod gives the infinity or
    // the tiny value a reader of "1e999" or "1e-999" expects.
    std::string copy(text);
    if constexpr (sizeof(Float) == sizeof(float)) return std::strtof(copy.c_str(), nullptr);
    else return std::strtod(copy.c_str(), nullptr);
  }
  if (ec != std::errc{}) return std::nullopt;
  return value;
}

}  // namespace

std::optional<float> parse_decimal_float(std::string_view text) { return parse_decimal<float>(text); }
std::optional<double> parse_decimal_double(std::string_view text) { return parse_decimal<double>(text); }

}  // namespace quobra::skin
