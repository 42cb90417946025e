#pragma once
// Small routines of the archiver's screens and dialogs that paint nothing:
// short size and duration texts, a path's display text, the files the window
// remembers beside the settings file, the volume dialog's settings, and
// opening a folder, file or address with the desktop's default application.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quobra {

// Powers of 1000: "999 B", "1 KB", "1.0 MB", "1.00 GB".
std::string format_size_short(std::uint64_t bytes);
// "89 s" below 90 seconds, "1.5 min" below 5400, then "1.5 h".
std::string format_duration(double seconds);
// Invalid UTF-8 shown as U+FFFD.
std::string display_to_string(const std::filesystem::path& path);

// Beside the settings file; nothing without a settings folder.
std::optional<std::filesystem::path> remembered_legal_path();
std::optional<std::filesystem::path> remembered_cover_path();
std::optional<std::filesystem::path> remembered_eula_path();

// "split" as the volume size's digits (or "0" when off), "sfx" as "1" or "0".
void save_split_settings(bool split_on, std::uint64_t volume_size, bool sfx);

// Starts xdg-open with the text as its one argument, never through a shell,
// so an address from outside cannot become a command. Not waited for; each
// call collects the openers started before that have finished. Window thread.
void open_externally(std::string_view text);
// Collects finished openers; how many still run.
std::size_t reap_finished_openers();

}  // namespace quobra
