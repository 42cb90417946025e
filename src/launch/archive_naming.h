#pragma once
// The name and the free path the archiver proposes for a new archive.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// One path: its file name when it is a folder, else its file name without the
// last extension (".bashrc" stays whole). Several paths: the file name of the
// first one's parent folder. "archive" when no name can be had. Names are
// text, with bytes that are not UTF-8 replaced by U+FFFD.
std::string default_archive_name(std::span<const std::filesystem::path> paths);

inline constexpr int kLastArchiveNumber = 9999;

// folder/name.qob when nothing is there, else folder/name (n).qob for the
// first free n from 2 to 9999; nothing when all are taken, so that no
// existing archive is ever chosen to be overwritten. Another extension
// (".run" for a self-extractor) tests the names of the file actually written.
std::optional<std::filesystem::path> unique_archive_path(const std::filesystem::path& folder, std::string_view name,
                                                         std::string_view extension = ".qob");

// The failure shown when unique_archive_path finds no free name.
std::string archive_names_taken_message(const std::filesystem::path& folder, std::string_view name,
                                        std::string_view extension = ".qob");

// The last component of a path, ignoring trailing separators; empty for a
// path that ends in "." or ".." or names no component (the root).
std::filesystem::path last_component(const std::filesystem::path& path);

// The components of a path as Unix path rules read them: repeated and
// trailing separators and "." components do not count; a leading "/" is a
// component of its own. Two paths with the same components name the same
// place.
std::vector<std::string_view> path_components(std::string_view path_text);

// The path without its last component (trailing separators ignored); empty
// when there is no parent ("/", "name").
std::filesystem::path parent_folder(const std::filesystem::path& path);

}  // namespace quobra
