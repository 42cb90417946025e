/*
 * Splits a URI into scheme, host and path, refuses it at the first part that does not fit, and
 * only then decodes the path byte by byte.
 */
#include "desktop/file_uri.h"

#include <fmt/format.h>

#include "util/ascii_case.h"
#include "util/display_text.h"

namespace quobra {

namespace {


int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::unexpected<std::string> refused(std::string_view uri, std::string_view why) {
  return std::unexpected(
      fmt::format("the chooser's answer \"{}\" is not a local file: {}", terminal_safe_text(uri), why));
}

}  // namespace

std::expected<std::filesystem::path, std::string> path_from_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || !equals_ignoring_ascii_case(uri.substr(0, kScheme.size()), kScheme))
    return refused(uri, "it is not a file: address");
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return refused(uri, "it has no path");
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost"))
    return refused(uri, "it names another computer");
  const std::string_view encoded = rest.substr(slash);
  // Checked before decoding, so an escaped "%3F" or "%23" still gives a literal '?' or '#' in the
  // name.
  if (encoded.find_first_of("?#") != std::string_view::npos) return refused(uri, "it has a query or a fragment");

  std::string bytes;
  bytes.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '\0') return refused(uri, "it holds a NUL byte");
    if (c != '%') {
      bytes.push_back(c);
      continue;
    }
    // A digit past the end counts as -1, so "a%4" is refused and nothing is read out of bounds.
    const int high = i + 1 < encoded.size() ? hex_value(encoded[i + 1]) : -1;
    const int low = i + 2 < encoded.size() ? hex_value(encoded[i + 2]) : -1;
    if (high < 0 || low < 0) return refused(uri, "it has a malformed escape");
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return refused(uri, "it holds a NUL byte");
    bytes.push_back(decoded);
    // Skips the two digits. Decoded bytes are not looked at again: "%2541" gives "%41", not "A".
    i += 2;
  }
  return std::filesystem::path(std::move(bytes));
}

}  // namespace quobra
