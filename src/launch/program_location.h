#pragma once
// Where the running program lives, and the other Quobra program beside it.
// Each program finds the other only in its own folder, by the same rule.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quobra {

// The path of the running program file as the system reports it; the system's
// error text when it cannot be had.
std::expected<std::filesystem::path, std::string> running_program_path();

// The program called `name` in folder: folder/name when that is a regular
// file (links followed); otherwise the first entry of the folder, in listing
// order, that is a regular file whose whole name is `name` in any ASCII
// letter case ("OXTEL" matches "oxtel", "oxtel.bin" does not).
std::optional<std::filesystem::path> find_program_in(const std::filesystem::path& folder, std::string_view name);

// The extractor in the running program's folder; nothing when there is none
// or the program's folder cannot be had.
std::optional<std::filesystem::path> find_extractor_program();
std::optional<std::filesystem::path> find_extractor_in(const std::filesystem::path& folder);

// The archiver in the running program's folder, by the same rule.
std::optional<std::filesystem::path> find_archiver_program();
std::optional<std::filesystem::path> find_archiver_in(const std::filesystem::path& folder);

inline constexpr std::string_view kArchiverProgramName = "quobra";
inline constexpr std::string_view kExtractorProgramName = "oxtel";

}  // namespace quobra
