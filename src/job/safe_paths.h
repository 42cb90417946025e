#pragma once
// Which stored entries a command acts on and where their files may be
// written. Stored names come from files of unknown origin: none is used as a
// path before sanitize_entry_path() and check_no_symlink_in_path().

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// Pattern first, stored name second. '\' in the pattern reads as '/', trailing
// '/' are ignored; the empty pattern selects everything; a wildcard match of
// the whole name, of its last component (patterns without '/'), or the name
// lying inside the folder named by the pattern (ASCII case ignored).
bool match_entry_name(std::string_view pattern, std::string_view name);

// Relative components, or the refusal: "path traversal ('..')",
// "invalid file name '{}'", "empty name". A leading '/' just disappears.
std::expected<std::vector<std::string>, std::string> sanitize_entry_path(std::string_view name);

// Refuses "'{}' is a symbolic link" when any component below base (the last
// one included) exists as a symbolic link. Missing components pass.
std::expected<void, std::string> check_no_symlink_in_path(const std::string& base,
                                                          const std::vector<std::string>& components);

std::string join_path_components(const std::string& base, const std::vector<std::string>& components);

// The components of a path, without empty (root), "." and ".." ones, as
// they are.
std::vector<std::string_view> split_path_pieces(std::string_view path);
// The same without the components that are not valid UTF-8.
std::vector<std::string> split_path_components(std::string_view path);

enum class OverwriteAnswer : std::uint8_t { Yes, No, All, SkipAll, None };

// "{} [Y]es, [N]o, [A]ll, [S]kip all: " on standard error and a line from
// standard input; None at once when standard input is not a terminal.
OverwriteAnswer ask_overwrite(std::string_view question);

// The first free "stem (N).ext" beside path, N from 1 to 9,999; the path
// itself when all are taken.
std::string make_unique_path(const std::string& path);

// Deferred folder times, applied last first after all files are written.
struct DeferredFolder {
  std::string path;
  std::int64_t mtime = 0;
};
void push_deferred_folder(std::vector<DeferredFolder>& list, std::string path, std::int64_t mtime);

}  // namespace quobra
