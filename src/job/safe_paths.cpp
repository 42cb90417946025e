/*
 * Decides which stored entries a pattern selects and turns a stored name into a path for its file.
 * sanitize_entry_path() works on the text alone and yields components; check_no_symlink_in_path()
 * then compares such components with what is on disk, and join_path_components() makes one path of
 * them. For a path that is already taken, ask_overwrite() gets the user's decision and
 * make_unique_path() offers a numbered name. No state is kept between calls.
 */
#include "job/safe_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "job/wildcard_match.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/text_trim.h"
#include "util/utf8_check.h"

namespace quobra {

bool match_entry_name(std::string_view pattern, std::string_view name) {
  std::string p(pattern);
  for (char& c : p)
    if (c == '\\') c = '/';
  while (!p.empty() && p.back() == '/') p.pop_back();
  // Patterns of slashes alone, such as "/", end up empty too and select everything.
  if (p.empty()) return true;
  std::optional<WildcardPattern> compiled = WildcardPattern::compile(p);
  // A pattern that does not compile is compared as plain text, byte for byte.
  auto matches = [&](std::string_view text) { return compiled ? compiled->matches(text) : text == p; };
  if (matches(name)) return true;
  // A pattern without '/' may name a file at any depth: "a.txt" also selects "docs/a.txt".
  if (p.find('/') == std::string::npos) {
    std::size_t slash = name.rfind('/');
    if (matches(slash == std::string_view::npos ? name : name.substr(slash + 1))) return true;
  }
  // The added '/' keeps "docs" from selecting "docs2/a.txt", and the size test asks for at least
  // one byte after the folder's name.
  std::string folder = p + "/";
  return name.size() > folder.size() && starts_with_ignoring_ascii_case(name, folder);
}

std::expected<std::vector<std::string>, std::string> sanitize_entry_path(std::string_view name) {
  std::string copy(name);
  // This has to come before the split, so that "..\..\x" falls into the same pieces as "../../x"
  // and is refused like it.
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
    // ".." is refused, not resolved: even "a/../b", which would stay inside, fails.
    if (piece == "..") return std::unexpected(std::string("path traversal ('..')"));
    // System calls read a path only up to its first NUL, so the file opened would not have the
    // name that was checked.
    if (piece.find('\0') != std::string::npos)
      return std::unexpected(fmt::format("invalid file name '{}'", display_text(piece)));
    kept.push_back(std::move(piece));
  }
  // Names such as "", "/" and "./." leave no component and end here.
  if (kept.empty()) return std::unexpected(std::string("empty name"));
  return kept;
}

std::string join_path_components(const std::string& base, const std::vector<std::string>& components) {
  std::string path = base;
  for (const auto& c : components) {
    // A base of "/" gets no second slash, and an empty base gives a relative path: "a" and "b"
    // become "a/b".
    if (!path.empty() && path.back() != '/') path += '/';
    path += c;
  }
  return path;
}

std::expected<void, std::string> check_no_symlink_in_path(const std::string& base,
                                                          const std::vector<std::string>& components) {
  std::string path = base;
  for (const auto& c : components) {
    path = join_path_components(path, {c});
    struct stat st {};
    // lstat describes the link itself, where stat would describe its target. Each prefix is tested
    // in turn, so a link in the middle is found as well as one at the end.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) return std::unexpected(fmt::format("'{}' is a symbolic link", display_text(path)));
  }
  return {};
}

// The pieces point into the caller's text, which must outlive them. Unlike sanitize_entry_path(),
// this drops ".." and goes on: "../a" gives just "a".
std::vector<std::string_view> split_path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // For "a/" the last round starts at 2, the size, and finds an empty piece; start then becomes 3
  // and the loop ends.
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

OverwriteAnswer ask_overwrite(std::string_view question) {
  if (!::isatty(STDIN_FILENO)) return OverwriteAnswer::None;
  for (;;) {
    std::string prompt = fmt::format("{} [Y]es, [N]o, [A]ll, [S]kip all: ", terminal_safe_text(question));
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    std::string line;
    if (!std::getline(std::cin, line)) return OverwriteAnswer::None;
    std::string answer(trim_whitespace(line));
    for (char& c : answer) c = ascii_lower(c);
    if (answer.empty() || answer == "n" || answer == "no") return OverwriteAnswer::No;
    if (answer == "y" || answer == "yes") return OverwriteAnswer::Yes;
    if (answer == "a" || answer == "all") return OverwriteAnswer::All;
    if (answer == "s" || answer == "skip") return OverwriteAnswer::SkipAll;
  }
}

std::string make_unique_path(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  std::string stem = file, ext;
  if (dot != std::string::npos && dot != 0) {
    stem = file.substr(0, dot);
    ext = file.substr(dot);
  }
  stem = display_text(stem);
  ext = display_text(ext);
  for (int n = 1; n <= 9999; ++n) {
    std::string name = fmt::format("{} ({}){}", stem, n, ext);
    // For "/a.txt" the parent is empty and the '/' added here leads back to the root; without a
    // slash the candidate stays relative.
    std::string candidate = slash == std::string::npos ? name : parent + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0 && ::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
  // The path returned here may exist, so a caller cannot take the result as free without checking.
  return path;
}

void push_deferred_folder(std::vector<DeferredFolder>& list, std::string path, std::int64_t mtime) {
  list.push_back({std::move(path), mtime});
}

}  // namespace quobra
