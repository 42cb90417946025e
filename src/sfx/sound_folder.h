#pragma once
// The folder the interface sounds are written to for the players to read.
//
// Every run of either window needs the same twelve files, so the user keeps
// one folder of them in the temporary folder, "quobra-sfx-<uid>", made with
// mode 0700 and used again by every later run: the temporary folder does
// not fill with a copy per start. Since anyone may create that name first,
// the folder is taken only when it is a real folder (never a link) owned by
// this user with no group or other permission; each file in it is opened
// without following links and must be this user's regular file holding
// exactly the expected bytes, or it is written anew under a private name and
// renamed over the old one. Processes sharing the folder write the same
// bytes, so a player reads either the old complete file or the new one.
//
// When that folder cannot be had (another user's, a link, open to others), a
// fresh private folder made by mkdtemp serves this run alone, and is removed
// again when the run ends.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "sfx/ui_sound.h"

namespace quobra {

using SoundImages = std::array<std::vector<std::uint8_t>, kUiSoundCount>;

struct SoundFiles {
  std::string folder;
  std::array<std::string, kUiSoundCount> paths;  // in sound-number order
  dev_t device = 0;                              // the folder as it was checked
  ino_t inode = 0;
  bool private_to_this_run = false;  // made by this run for itself: removed when it ends
};

// "quobra-sfx-" and the effective user id, under temp_root ("/tmp" when empty).
std::string user_sound_folder(const std::string& temp_root);

// Makes sure the twelve images are in the user's folder under temp_root
// (missing parents are created), or in a private folder of this run when the
// user's cannot be used safely; click.wav, on.wav ... in sound-number order.
// The error text names the step that failed.
std::expected<SoundFiles, std::string> write_sound_files(const std::string& temp_root, const SoundImages& images);

// Before a play: the folder is still the one checked, still this user's and
// private, and the file holds the image's bytes; a missing or changed file
// is written again. False when the file cannot be made right: the sound is
// then not played.
bool ensure_sound_file(const SoundFiles& files, std::size_t index, std::span<const std::uint8_t> image);

// Removes a private folder of this run with the sound files it wrote (no
// other file), and nothing else: the user's folder stays for the next run.
void remove_private_sound_folder(const SoundFiles& files);

}  // namespace quobra
