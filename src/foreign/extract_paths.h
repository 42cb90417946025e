#pragma once
// The safe-path and overwrite services the foreign extraction writes through:
// a stored name becomes relative path components or is refused, no symbolic
// link may lie on the way below the destination, and existing files are
// asked about, replaced, kept or renamed around.
//
// These follow the same contracts as the archive core's services of the same
// names and live in their own namespace so that the two never collide; the
// foreign extraction is to move onto the core's copies once they land.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quobra::foreign_paths {

using Components = std::vector<std::string>;

// Backslashes count as '/'; empty and "." pieces are dropped; ".." refuses
// with "path traversal ('..')", a NUL byte with "invalid file name '{}'", and
// nothing left with "empty name". Never touches the disk.
std::variant<Components, std::string> sanitize_entry_path(std::string_view name);

// Joins base with the components one at a time and refuses, with "'{}' is a
// symbolic link", the first path that is a symbolic link (not followed).
// Paths that do not exist are passed over; the base itself is not examined.
std::optional<std::string> check_no_symlink_in_path(const std::string& base, const Components& components);

std::string join_path_components(const std::string& base, const Components& components);

// The first free "stem (N).ext" beside path, N = 1..9999; the path itself
// when all are taken. A dangling link counts as taken.
std::string make_unique_path(const std::string& path);

using DeferredFolders = std::vector<std::pair<std::string, std::int64_t>>;
inline void push_deferred_folder(DeferredFolders& list, std::string path, std::int64_t mtime) {
  list.emplace_back(std::move(path), mtime);
}

// Does a user's pattern select a stored name: the whole name, its last
// component (for patterns without '/'), or everything inside the folder the
// pattern names. '*' and '?' cross '/'; letters keep their case.
bool match_entry_name(std::string_view pattern, std::string_view name);

enum class OverwriteAnswer : char { Yes = 'y', No = 'n', All = 'a', SkipAll = 's', None = 0 };

// The console question: asked on standard error only when standard input is
// a terminal; no terminal, end of input or a read error give None.
OverwriteAnswer ask_overwrite(std::string_view question);

// "{} B" below 1024, else one decimal and KiB, MiB, GiB or TiB.
std::string format_size_binary(std::uint64_t bytes);

}  // namespace quobra::foreign_paths
