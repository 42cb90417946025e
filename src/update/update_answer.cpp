/*
 * Turns the raw body of a version answer into an UpdateInfo. The body is searched afresh for each
 * member, the version text found is cut into a list of numbers, and that list is compared with the
 * one for the running program. No state is kept between calls, and malformed input ends as empty
 * strings or zeros, not as an error.
 */
#include "update/update_answer.h"

#include <algorithm>
#include <charconv>

#include "util/unicode_trim.h"

namespace quobra::update {

namespace {

// The text after its leading Unicode white space; stops at the first byte
// that does not start a well-formed character.
std::string_view skip_leading_white_space(std::string_view text) {
  while (!text.empty()) {
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > text.size()) break;
    // The mask drops the length marker from the lead byte. For C2 A0 it is 0x7F >> 2 = 0x1F, which
    // keeps 2; the next byte then gives (2 << 6) | 0x20 = 0xA0, the no-break space.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    if (!is_unicode_white_space(c)) break;
    text.remove_prefix(length);
  }
  return text;
}

}  // namespace

std::optional<std::string> json_string_field(std::string_view text, std::string_view key) {
  std::string quoted;
  quoted.reserve(key.size() + 2);
  quoted += '"';
  quoted += key;
  quoted += '"';
  // The quotes are part of the search, so "latest" is not found inside "latest_beta".
  std::size_t at = text.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t colon = text.find(':', at + quoted.size());
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view rest = skip_leading_white_space(text.substr(colon + 1));
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  std::string value;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    char c = rest[i];
    if (c == '"') return value;
    if (c == '\\') {
      // A backslash as the last byte has nothing to escape, so the value counts as unterminated.
      if (++i == rest.size()) return std::nullopt;
      char escaped = rest[i];
      value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

std::vector<std::uint64_t> parse_version_numbers(std::string_view text) {
  text = trim_unicode_space(text);
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  while (true) {
    std::size_t dot = text.find('.');
    std::string_view piece = text.substr(0, dot);
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + digits, value);
    // from_chars reports an error for a piece without digits as well as for one past 64 bits; both
    // become 0, so the piece keeps its place in the list.
    if (error != std::errc{} || end != piece.data() + digits) value = 0;
    numbers.push_back(value);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view latest, std::string_view current) {
  std::vector<std::uint64_t> l = parse_version_numbers(latest);
  // Without this, a latest of "0.0" would beat a current of "0" merely by being the longer list.
  if (std::all_of(l.begin(), l.end(), [](std::uint64_t n) { return n == 0; })) return false;
  std::vector<std::uint64_t> c = parse_version_numbers(current);
  return std::lexicographical_compare(c.begin(), c.end(), l.begin(), l.end());
}

UpdateInfo update_info_from_answer(const std::optional<std::string>& body, std::string_view current,
                                   std::string_view default_download_page) {
  UpdateInfo info;
  info.current = std::string(current);
  if (!body) return info;
  // An empty "latest" string still counts as found; "version" is tried only when no string can be
  // read for "latest".
  info.latest = json_string_field(*body, "latest").or_else([&] { return json_string_field(*body, "version"); })
                    .value_or(std::string());
  info.notes = json_string_field(*body, "notes").value_or(std::string());
  std::optional<std::string> url = json_string_field(*body, "url");
  info.url = url && url->starts_with("https://") ? *url : std::string(default_download_page);
  info.newer = is_newer_version(info.latest, info.current);
  return info;
}

}  // namespace quobra::update
