#pragma once
// The twelve interface sounds by number; a sound's file is its name + ".wav".

#include <array>
#include <cstdint>
#include <string_view>

namespace quobra {

enum class UiSound : std::uint8_t {
  Click = 0,
  On = 1,
  Off = 2,
  Pop = 3,
  Start = 4,
  Open = 5,
  Success = 6,
  Error = 7,
  Delete = 8,
  Cancel = 9,
  Switch = 10,
  Hover = 11,
};

inline constexpr std::size_t kUiSoundCount = 12;

inline constexpr std::array<std::string_view, kUiSoundCount> kUiSoundNames{
    "click", "on", "off", "pop", "start", "open", "success", "error", "delete", "cancel", "switch", "hover"};

inline constexpr std::string_view ui_sound_name(UiSound sound) {
  return kUiSoundNames[static_cast<std::size_t>(sound) % kUiSoundCount];
}

}  // namespace quobra
