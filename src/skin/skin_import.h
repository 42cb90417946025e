#pragma once
// Adding and removing user skins on disk, for the skin dialog: an imported
// file is checked and copied unchanged into the skins folder under a name made
// from its id; removing an id deletes every file of the folder that holds a
// skin with it. The registry is not touched here: the dialog installs,
// forgets and applies. Any thread; the files are the caller's to serialise.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "skin/skin.h"

namespace quobra::skin {

// "{}.skin.json" with every character of the id other than ASCII letters,
// digits, "-" and "_" written as one "-" ("my skin/2" → "my-skin-2.skin.json").
std::string skin_file_name(std::string_view id);

// Reads the file (at most kMaxSkinFileBytes, refused from its size, never
// read whole), parses it, refuses a built-in id and writes the text exactly as
// read into skins_dir (created with its parents when missing; none: "no
// settings folder"). The file appears whole or not at all: it is written
// beside its final name and renamed over it. The message of a failure is
// untranslated: the caller puts it into its own translated sentence.
std::expected<Skin, std::string> import_skin_file(const std::filesystem::path& file,
                                                  const std::optional<std::filesystem::path>& skins_dir);

// Deletes every entry of skins_dir that reads and parses as a skin with this
// id, whatever its name; unreadable entries and failed deletions are passed
// over. A built-in id deletes nothing.
void remove_user_skin_files(const std::filesystem::path& skins_dir, std::string_view id);

}  // namespace quobra::skin
