#pragma once
// The recipes of the twelve interface sounds and their synthesis into 16-bit
// samples. Pure computation in single-precision floats, so the same build
// always gives the same bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sfx/ui_sound.h"

namespace quobra {

// One tone: an exponential glide from f0 to f1 Hz starting at onset seconds.
struct ToneRecipe {
  float f0, f1, onset, length, amplitude, attack, brightness;
};

// A burst of high-passed noise from the first sample on.
struct NoiseRecipe {
  float length, amplitude;
};

struct SoundRecipe {
  std::vector<ToneRecipe> tones;
  std::optional<NoiseRecipe> noise;
};

const SoundRecipe& ui_sound_recipe(UiSound sound);

// The samples of one recipe at 44100 Hz.
std::vector<std::int16_t> synthesize_sound(const SoundRecipe& recipe);

// The twelve WAV images in sound-number order, built on first use (callers on
// other threads wait for it) and kept until the process ends.
const std::array<std::vector<std::uint8_t>, kUiSoundCount>& synthesize_ui_sounds();

}  // namespace quobra
