#include "job/entry_names.h"

#include <fmt/format.h>

#include "job/wildcard_match.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/path_parts.h"
#include "util/utf8_check.h"

namespace quobra {

bool match_entry_name(std::string_view pattern, std::string_view name) {
  std::string p(pattern);
  for (char& c : p)
    if (c == '\\') c = '/';
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) return true;
  std::optional<WildcardPattern> compiled = WildcardPattern::compile(p);
  auto matches = [&](std::string_view text) { return compiled ? compiled->matches(text) : text == p; };
  if (matches(name)) return true;
  if (p.find('/') == std::string::npos) {
    if (matches(path_last_component(name))) return true;
  }
  std::string folder = p + "/";
  return name.size() > folder.size() && starts_with_ignoring_ascii_case(name, folder);
}

std::expected<std::vector<std::string>, std::string> sanitize_entry_path(std::string_view name) {
  std::string copy(name);
  for (char& c : copy)
    if (c == '\\') c = '/';
  std::vector<std::string> kept;
  std::size_t start = 0;
  while (start <= copy.size()) {
    std::size_t end = copy.find('/', start);
    if (end == std::string::npos) end = copy.size();
    std::string piece = copy.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return std::unexpected(std::string("path traversal ('..')"));
    if (piece.find('\0') != std::string::npos)
      return std::unexpected(fmt::format("invalid file name '{}'", display_text(piece)));
    kept.push_back(std::move(piece));
  }
  if (kept.empty()) return std::unexpected(std::string("empty name"));
  return kept;
}

std::vector<std::string_view> split_path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view piece = path.substr(start, end - start);
    start = end + 1;
    if (!piece.empty() && piece != "." && piece != "..") pieces.push_back(piece);
  }
  return pieces;
}

std::vector<std::string> split_path_components(std::string_view path) {
  std::vector<std::string> names;
  for (std::string_view piece : split_path_pieces(path))
    if (is_valid_utf8(piece)) names.emplace_back(piece);
  return names;
}

}  // namespace quobra
