/*
 * Turns entry names from archives into paths on disk and settles what to do when a path is taken.
 * Names are split into plain components, which are then joined to a base directory and checked for
 * symbolic links on the way. The remaining helpers find a free name, ask the user about
 * overwriting and format sizes.
 */
#include "foreign/extract_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include <fmt/format.h>

#include "archive/safe_paths.h"
#include "util/display_text.h"
#include "util/text_trim.h"

namespace quobra::foreign_paths {

// Gives the components, or the reason for refusal as text. Backslashes count as separators, and
// empty or "." pieces are dropped, so "/a\.\b//c" becomes a, b, c and loses its leading slash. A
// ".." is refused wherever it stands, even in "a/../b".
std::variant<Components, std::string> sanitize_entry_path(std::string_view name) {
  std::string copy(name);
  std::replace(copy.begin(), copy.end(), '\\', '/');
  Components parts;
  std::size_t start = 0;
  // With <=, a start equal to the size still gets one round, which yields an empty piece. After
  // the last piece, start is size + 1 and the loop ends.
  while (start <= copy.size()) {
    std::size_t slash = copy.find('/', start);
    if (slash == std::string::npos) slash = copy.size();
    std::string piece = copy.substr(start, slash - start);
    start = slash + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") return std::string("path traversal ('..')");
    // A zero byte would cut the path short in system calls, which take C strings.
    if (piece.find('\0') != std::string::npos)
      return fmt::format("invalid file name '{}'", display_text(piece));
    parts.push_back(std::move(piece));
  }
  if (parts.empty()) return std::string("empty name");
  return parts;
}

// Checks each prefix in turn: for base "out" and components a, b these are out/a and out/a/b. The
// base itself is not checked, so it may be a link.
std::optional<std::string> check_no_symlink_in_path(const std::string& base, const Components& components) {
  std::string path = base;
  for (const auto& component : components) {
    path = join_path_components(path, {component});
    struct stat st;
    // lstat() looks at the link itself, where stat() would follow it. Components that do not exist
    // yet are passed over.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) return fmt::format("'{}' is a symbolic link", display_text(path));
  }
  return std::nullopt;
}

std::string join_path_components(const std::string& base, const Components& components) {
  std::string out = base;
  for (const auto& c : components) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += c;
  }
  return out;
}

std::string make_unique_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string stem = file, ext;
  // Only the last dot splits off an extension, and a leading dot does not count: "a.tar.gz"
  // becomes "a.tar (1).gz", ".profile" becomes ".profile (1)".
  if (auto dot = file.rfind('.'); dot != std::string::npos && dot != 0) {
    stem = file.substr(0, dot);
    ext = "." + file.substr(dot + 1);
  }
  stem = display_text(stem);
  ext = display_text(ext);
  for (int n = 1; n <= 9999; ++n) {
    std::string name = fmt::format("{} ({}){}", stem, n, ext);
    std::string candidate = parent.empty() ? name : join_path_components(parent, {name});
    struct stat st;
    // A dangling link fails stat() but not lstat(), so its name counts as taken. When all 9999
    // names are taken, the path comes back unchanged.
    if (::stat(candidate.c_str(), &st) != 0 && ::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
  return path;
}

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// One selection rule for every archive: the core's, with its own wildcard
// matcher (no locale, '*' crossing '/', invalid patterns taken literally).
bool match_entry_name(std::string_view pattern, std::string_view name) { return quobra::match_entry_name(pattern, name); }

// None means nobody could answer: standard input is not a terminal, or it ended. Plain Enter
// counts as No, so nothing is overwritten by accident, and an unknown answer repeats the question.
OverwriteAnswer ask_overwrite(std::string_view question) {
  if (!::isatty(STDIN_FILENO)) return OverwriteAnswer::None;
  for (;;) {
    std::cerr << question << " [Y]es, [N]o, [A]ll, [S]kip all: " << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return OverwriteAnswer::None;
    std::string answer(trim_whitespace(line));
    for (char& c : answer) c = lower_ascii(c);
    if (answer.empty() || answer == "n" || answer == "no") return OverwriteAnswer::No;
    if (answer == "y" || answer == "yes") return OverwriteAnswer::Yes;
    if (answer == "a" || answer == "all") return OverwriteAnswer::All;
    if (answer == "s" || answer == "skip") return OverwriteAnswer::SkipAll;
  }
}

std::string format_size_binary(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  // Values below 1024 have already returned, so the loop runs at least once and the index is never
  // -1: 1536 gives "1.5 KiB". It stops at TiB, so 2^50 bytes read "1024.0 TiB".
  int unit = -1;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.1f} {}", value, kUnits[unit]);
}

}  // namespace quobra::foreign_paths
