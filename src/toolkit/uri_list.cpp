/*
 * Converts between text/uri-list data and local paths. Parsing cuts the list into lines, trims
 * each one and passes it through path_of_file_uri, which checks scheme and host before
 * percent_decode produces the path. A line that fails any step is skipped without ending the
 * parse. The other direction escapes a path byte by byte, so its output decodes back to the same
 * bytes.
 */
#include "toolkit/uri_list.h"

#include <optional>

#include "util/ascii_case.h"

namespace quobra::toolkit {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; nothing for a NUL byte. A '%' not followed by two
// hex digits stays as it is.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text: "%4" at the end stays literal.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        c = static_cast<char>(hi * 16 + lo);
        i += 2;
      }
    }
    // Tested after decoding, so %00 is caught as well as a raw NUL.
    if (c == '\0') return std::nullopt;
    out.push_back(c);
  }
  return out;
}


std::optional<std::string> path_of_file_uri(std::string_view uri, std::string_view local_host) {
  if (uri.size() < 5 || !equals_ignoring_ascii_case(uri.substr(0, 5), "file:")) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost") &&
        (local_host.empty() || !equals_ignoring_ascii_case(host, local_host)))
      return std::nullopt;
    rest.remove_prefix(slash);
  }
  // The "//" part is optional: file:/tmp/a passes, file:tmp/a does not.
  if (!rest.starts_with('/')) return std::nullopt;
  // A query or fragment has no place in a file path; '#' and '?' in names
  // arrive escaped.
  if (std::size_t cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  // Decoding follows the cut, so an escaped %23 becomes '#' in the name instead of ending the
  // path.
  return percent_decode(rest);
}

}  // namespace

std::vector<std::string> parse_file_uri_list(std::string_view list, std::string_view local_host) {
  std::vector<std::string> paths;
  // The cap counts accepted paths, not lines read.
  while (!list.empty() && paths.size() < kMaxUriListPaths) {
    std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = path_of_file_uri(line, local_host)) paths.push_back(std::move(*path));
  }
  return paths;
}

std::string file_uri_for_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char c : path) {
    // Unsigned keeps both table indexes within 0 to 15: byte 0xC3 gives 12 and 3, hence %C3. A
    // negative char would index outside kHex.
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                       u == '.' || u == '_' || u == '~' || u == '/';
    if (plain) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

}  // namespace quobra::toolkit
