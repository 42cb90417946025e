#pragma once
// The folder the interface sounds are written to for the players to read.
// Its name starts "quobra-sfx-<pid>-", but it is always made anew by mkdtemp
// with mode 0700, and every file in it is created exclusively without
// following links, so a folder or link another user planted under a
// predictable name is never written through. The folder stays after the
// program ends (the players may still be reading it).

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "sfx/ui_sound.h"

namespace quobra {

struct SoundFiles {
  std::string folder;
  std::array<std::string, kUiSoundCount> paths;  // in sound-number order
};

// Makes a private folder under temp_root ("/tmp" when empty; missing parents
// are created) and writes the twelve images into it as click.wav, on.wav ...
// The error text names the step that failed.
std::expected<SoundFiles, std::string> write_sound_files(
    const std::string& temp_root, const std::array<std::vector<std::uint8_t>, kUiSoundCount>& images);

}  // namespace quobra
