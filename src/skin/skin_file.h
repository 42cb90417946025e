#pragma once
// User skins: small JSON files in the "skins" folder beside the settings
// file, read when the registry loads (and again when another program chose a
// skin this one does not know yet). A file holds a "vars" object of skin
// variables and optionally "name", "id" and "dark"; whatever it leaves out
// comes from the default skin. The loader never fails: an unreadable,
// oversized, non-regular or malformed file is skipped without a word.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/skin.h"

namespace quobra::skin {

// Larger files in the skins folder are skipped: a skin is a few KiB, and the
// folder is read at every start.
constexpr std::size_t kMaxSkinFileBytes = 1 << 20;

// "skins" in the folder of the settings file; none without a settings path.
std::optional<std::filesystem::path> user_skins_dir();

// Every loadable user skin of user_skins_dir(), sorted by display name
// (Unicode lower case, stable), neighbours with the same id dropped.
std::vector<Skin> load_user_skins();
// The same for a given folder (the registry and the tests use this seam).
std::vector<Skin> load_user_skins_from(const std::filesystem::path& folder);

// The text of a skin file: a regular file of at most kMaxSkinFileBytes; else
// the system's error text, or why it was refused.
std::expected<std::string, std::string> read_skin_file_text(const std::filesystem::path& path);

// One skin file's text into a user skin, or one of the reader's messages.
std::expected<Skin, std::string> parse_skin_json(std::string_view text);

// The id a skin file gets when it names none: "custom-" and the display name
// lower-cased with every character but ASCII letters and digits as "-".
std::string custom_skin_id(std::string_view name);

// Unicode lower case of UTF-8 text; malformed bytes are kept as they are.
std::string unicode_lower(std::string_view text);

}  // namespace quobra::skin
