#pragma once
// Where the running program lives, and the extractor program beside it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quobra {

// The path of the running program file as the system reports it; the system's
// error text when it cannot be had.
std::expected<std::filesystem::path, std::string> running_program_path();

// The extractor in the running program's folder (see find_extractor_in);
// nothing when there is none or the program's folder cannot be had.
std::optional<std::filesystem::path> find_extractor_program();

// folder/"oxtel" when that is a regular file (links followed); otherwise the
// first entry of folder, in listing order, that is a regular file (links
// followed) whose whole name is "oxtel" in any ASCII letter case ("OXTEL"
// matches, "oxtel.bin" does not).
std::optional<std::filesystem::path> find_extractor_in(const std::filesystem::path& folder);

}  // namespace quobra
