/*
 * Turns the names in the job options into an ordered list of archive entries. gather_inputs
 * expands wildcards first, then derives each path's stored name from the path mode and hands both
 * to add_input_path, which reads the file's status and passes it to scan_folder. That recurses
 * through folders with the children sorted, so the list does not depend on the order readdir
 * returns. One ScanContext carries the entries, the warning count, the excludes and the output
 * archive's identity through the recursion. A path that cannot be read gets a warning and is
 * skipped; the job goes on.
 */
#include "adders/input_gathering.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "adders/wildcard_expand.h"
#include "job/entry_names.h"
#include "job/entry_patterns.h"
#include "job/wildcard_match.h"
#include "qob_format/archive_format.h"
#include "util/display_text.h"
#include "util/path_parts.h"
#include "util/progress_state.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

// State shared by the whole scan. If the output path has no ordinary file name, or its folder
// cannot be resolved, canonical_output stays unset and is_output_archive matches nothing.
struct ScanContext {
  GatheredInputs result;
  std::optional<std::string> canonical_output;
  std::optional<std::string> output_file_name;
  EntryPatterns excludes;

  void warn(const std::string& text) {
    std::string line = fmt::format("WARNING: {}\n", text);
    std::fwrite(line.data(), 1, line.size(), stderr);
    ++result.warnings;
  }
};

std::string last_component(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return std::string(path_last_component(p));
}

bool is_ordinary_name(const std::string& name) { return !name.empty() && name != "." && name != ".." && name != "/"; }

std::optional<std::string> canonical(const std::string& path) {
  // With a null buffer realpath allocates the result itself, so it has to be freed here once
  // copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// True when a piece of the path that goes into its entry's name is not
// UTF-8. Left out of the name, it would give the entry the name of the folder
// above it, the same for every such file beside it.
bool name_has_non_unicode_piece(std::string_view path, PathMode mode, bool folder) {
  const std::vector<std::string_view> pieces = split_path_pieces(path);
  if (pieces.empty()) return false;
  switch (mode) {
    case PathMode::FullPaths:
      return std::any_of(pieces.begin(), pieces.end(), [](std::string_view p) { return !is_valid_utf8(p); });
    case PathMode::NamesOnly: return !is_valid_utf8(pieces.back());
    case PathMode::NoBaseFolder: return !folder && !is_valid_utf8(pieces.back());
  }
  return false;
}

// The folder a path lies in, as the warnings inside a folder name it.
std::string parent_folder_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path_parent_folder_or_dot(path));
}

// Times before 1970 become 0; cast to unsigned as it is, -1 would turn into 18446744073709551615.
std::uint64_t mtime_of(const struct stat& st) { return st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec); }

void scan_folder(ScanContext& ctx, const std::string& path, const std::string& name, const struct stat& st);

void add_input_path(ScanContext& ctx, const std::string& path, const std::string& name) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    ctx.warn(fmt::format("Cannot access '{}': {}", display_text(path), std::strerror(errno)));
    return;
  }
  scan_folder(ctx, path, name, st);
}

// Compares the last component first, so that realpath runs only for paths whose name already
// matches. Both names go through display_text, since output_file_name is stored in that form.
bool is_output_archive(const ScanContext& ctx, const std::string& path) {
  if (!ctx.canonical_output || !ctx.output_file_name) return false;
  std::string last = last_component(path);
  if (!is_ordinary_name(last) || display_text(last) != *ctx.output_file_name) return false;
  auto resolved = canonical(path);
  return resolved && *resolved == *ctx.canonical_output;
}

// The order of the tests matters: links are dropped before anything can follow them, and an
// excluded folder returns before it is opened, so nothing below it is visited. An empty name marks
// a starting folder whose own name is not stored: it gets no entry, and its children get bare
// names.
void scan_folder(ScanContext& ctx, const std::string& path, const std::string& name, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) {
    ctx.warn(fmt::format("Skipping symbolic link '{}'", display_text(path)));
    return;
  }
  if (is_output_archive(ctx, path)) return;
  if (!name.empty()) {
    if (name.size() > kMaxNameLength) {
      ctx.warn(fmt::format("Name too long, skipped: '{}'", display_text(path)));
      return;
    }
    if (ctx.excludes.any_matches(name)) return;
  }
  std::uint32_t mode = static_cast<std::uint32_t>(st.st_mode) & 07777;
  if (S_ISREG(st.st_mode)) {
    ctx.result.entries.push_back({path, name, mtime_of(st), static_cast<std::uint64_t>(st.st_size), mode, false});
    FILES_TOTAL.fetch_add(1);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    ctx.warn(fmt::format("Skipping special file '{}'", display_text(path)));
    return;
  }
  // The folder's entry comes before those of its contents, and stays in the list even if opendir
  // then fails.
  if (!name.empty()) ctx.result.entries.push_back({path, name, mtime_of(st), 0, mode, true});
  if (CANCEL_REQUESTED.load()) return;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    ctx.warn(fmt::format("Cannot read folder '{}': {}", display_text(path), std::strerror(errno)));
    return;
  }
  // Collecting the names and closing the folder before recursing keeps one folder handle open at a
  // time, however deep the tree.
  std::vector<std::string> children;
  while (struct dirent* e = ::readdir(dir)) {
    std::string child = e->d_name;
    if (child == "." || child == "..") continue;
    children.push_back(std::move(child));
  }
  ::closedir(dir);
  std::stable_sort(children.begin(), children.end(), [](const std::string& a, const std::string& b) {
    return compare_entry_names(a, b);
  });
  for (const auto& child : children) {
    if (!is_valid_utf8(child)) {
      ctx.warn(fmt::format("Skipping non-Unicode file name in '{}'", display_text(path)));
      continue;
    }
    std::string child_name = name.empty() ? child : fmt::format("{}/{}", name, child);
    std::string child_path = join(path, child);
    // If this lstat fails, add_input_path repeats it and prints the warning with the reason.
    struct stat child_st {};
    if (::lstat(child_path.c_str(), &child_st) == 0)
      scan_folder(ctx, child_path, child_name, child_st);
    else
      add_input_path(ctx, child_path, child_name);
  }
}

}  // namespace

// Compares unsigned bytes, and puts a name before any longer one it begins: "A.txt" comes before
// "a.txt" (65 against 97), "x" before "x.y". memcmp is skipped for length 0, as an empty view may
// hold a null pointer.
bool compare_entry_names(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

GatheredInputs gather_inputs(const JobOptions& options, const std::string& output_path) {
  ScanContext ctx;
  ctx.excludes = EntryPatterns(options.excludes);
  std::string parent(path_parent_folder_or_dot(output_path));
  std::string out_name(path_last_component(output_path));
  if (is_ordinary_name(out_name)) {
    ctx.output_file_name = display_text(out_name);
    // The output may not exist yet, so its folder is resolved and the name joined on, instead of
    // resolving the whole path.
    if (auto dir = canonical(parent)) ctx.canonical_output = join(*dir, out_name);
  }
  // Names first become paths; the warnings of this step come before any
  // warning about the paths themselves.
  std::vector<std::string> paths;
  std::vector<std::string> expansion_warnings;
  for (const auto& name : options.names) {
    struct stat st {};
    // A name that exists on disk is taken literally even if it holds wildcard characters. A
    // missing one without any is kept too, so that the loop below reports it as not found.
    if (::lstat(name.c_str(), &st) == 0 || ::stat(name.c_str(), &st) == 0 || !has_wildcard_chars(name)) {
      paths.push_back(name);
      continue;
    }
    WildcardExpansion expansion = expand_wildcard_path(name);
    if (expansion.invalid)
      expansion_warnings.push_back(fmt::format("Invalid wildcard pattern '{}'", display_text(name)));
    else if (expansion.paths.empty())
      expansion_warnings.push_back(fmt::format("No files match '{}'", display_text(name)));
    for (auto& path : expansion.paths) paths.push_back(std::move(path));
  }
  for (const auto& text : expansion_warnings) ctx.warn(text);

  for (const auto& path : paths) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      ctx.warn(fmt::format("Cannot find '{}'", display_text(path)));
      continue;
    }
    if (name_has_non_unicode_piece(path, options.path_mode, S_ISDIR(st.st_mode))) {
      ctx.warn(fmt::format("Skipping non-Unicode file name in '{}'", display_text(parent_folder_of(path))));
      continue;
    }
    auto names = split_path_components(path);
    std::string name;
    switch (options.path_mode) {
      case PathMode::FullPaths:
        for (const auto& n : names) name = name.empty() ? n : name + "/" + n;
        break;
      case PathMode::NamesOnly:
        if (!names.empty()) name = names.back();
        break;
      case PathMode::NoBaseFolder:
        // A folder keeps the empty name here, so its contents land at the top of the archive:
        // "docs" holding "x" stores just "x".
        if (!S_ISDIR(st.st_mode) && !names.empty()) name = names.back();
        break;
    }
    if (S_ISDIR(st.st_mode) || !name.empty())
      add_input_path(ctx, path, name);
    else
      ctx.warn(fmt::format("Cannot determine a name for '{}'", display_text(path)));
  }
  return std::move(ctx.result);
}

}  // namespace quobra
