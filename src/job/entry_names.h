#pragma once
// Stored names, which come from files of unknown origin: which of them a
// pattern selects, and the relative components one stands for once made
// safe. None is used as a path before sanitize_entry_path() (and
// check_no_symlink_in_path() in output_paths.h). Also the components an
// input path gives the name it is stored under.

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

// The components of a path, without empty (root), "." and ".." ones, as
// they are.
std::vector<std::string_view> split_path_pieces(std::string_view path);
// The same without the components that are not valid UTF-8.
std::vector<std::string> split_path_components(std::string_view path);

}  // namespace quobra
