/*
 * Turns each sound's recipe into a WAV image by additive synthesis. Tones and an optional noise
 * burst are summed into one float mix, which is faded out, clamped and converted to 16-bit samples
 * that wav_image wraps. The finished images are cached for the whole process, and the sound number
 * is the index that ties recipe, image and file name together.
 */
#include "sfx/ui_sound_synthesis.h"

#include <algorithm>
#include <cmath>

#include "sfx/wav_format.h"

namespace quobra {

namespace {

using Tones = std::vector<ToneRecipe>;

// The tables below are never destroyed: the detached set-up thread may still
// be synthesising when the process exits and runs its static destructors.
const std::array<SoundRecipe, kUiSoundCount>& recipes() {
  // Rows follow the UiSound values, so moving one swaps sounds. Row 1 (On) plays 660 Hz, then 990
  // Hz from 0.07 s; row 2 (Off) reverses them. An empty last brace means no noise.
  static const auto* const table = new std::array<SoundRecipe, kUiSoundCount>{{
      {Tones{{2400, 1800, 0, 0.035f, 0.16f, 0.004f, 0}}, NoiseRecipe{0.012f, 0.1f}},
      {Tones{{660, 660, 0, 0.12f, 0.22f, 0.003f, 0.5f}, {990, 990, 0.07f, 0.18f, 0.22f, 0.003f, 0.5f}}, {}},
      {Tones{{990, 990, 0, 0.12f, 0.2f, 0.003f, 0.5f}, {660, 660, 0.07f, 0.18f, 0.2f, 0.003f, 0.5f}}, {}},
      {Tones{{520, 1040, 0, 0.07f, 0.22f, 0.004f, 0}}, NoiseRecipe{0.006f, 0.05f}},
      {Tones{{330, 660, 0, 0.16f, 0.22f, 0.004f, 0}, {660, 990, 0.08f, 0.14f, 0.12f, 0.004f, 0}}, {}},
      {Tones{{300, 900, 0, 0.18f, 0.2f, 0.004f, 0}, {1175, 1175, 0.12f, 0.25f, 0.12f, 0.003f, 0.5f}}, {}},
      {Tones{{1046.5f, 1046.5f, 0, 0.35f, 0.2f, 0.003f, 0.5f},
             {1318.5f, 1318.5f, 0.07f, 0.35f, 0.18f, 0.003f, 0.5f},
             {1568, 1568, 0.14f, 0.4f, 0.17f, 0.003f, 0.5f},
             {2093, 2093, 0.22f, 0.5f, 0.12f, 0.003f, 0.5f}},
       {}},
      {Tones{{440, 430, 0, 0.16f, 0.24f, 0.004f, 0.35f}, {349.2f, 340, 0.15f, 0.26f, 0.24f, 0.004f, 0.35f}}, {}},
      {Tones{{620, 140, 0, 0.24f, 0.26f, 0.004f, 0}}, NoiseRecipe{0.08f, 0.06f}},
      {Tones{{700, 420, 0, 0.1f, 0.2f, 0.004f, 0}, {420, 300, 0.09f, 0.12f, 0.16f, 0.004f, 0}}, {}},
      {Tones{{400, 1200, 0, 0.22f, 0.18f, 0.004f, 0},
             {1568, 1568, 0.16f, 0.25f, 0.1f, 0.003f, 0.5f},
             {2093, 2093, 0.21f, 0.25f, 0.07f, 0.003f, 0.5f}},
       {}},
      {Tones{{900, 1300, 0, 0.09f, 0.07f, 0.004f, 0}}, {}},
  }};
  return *table;
}

constexpr float kRate = 44100.0f;

// Adds to what the mix already holds, so tones may overlap. The recipe needs a nonzero f0 and
// attack, since both are divisors.
void add_tone(std::vector<float>& out, const ToneRecipe& tone) {
  const auto count = static_cast<std::size_t>(tone.length * kRate);
  const auto first = static_cast<std::size_t>(tone.onset * kRate);
  // Raised to the progress p, this gives f0 at the start and nears f1 at the end: 520 to 1040 Hz
  // passes about 735 Hz halfway.
  const float ratio = tone.f1 / tone.f0;
  const float b = tone.brightness;
  float phase = 0;  // in cycles
  for (std::size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float p = t / tone.length;
    // The phase moves before the sample, so the glide is exponential in pitch.
    phase = phase + tone.f0 * std::pow(ratio, p) / kRate;
    const float a = phase * 6.2831855f;
    float w = std::sin(a);
    // The overtones die away faster than the fundamental, so a bright tone starts sharp and
    // mellows.
    if (b > 0) w = w + b * std::sin(2 * a) * std::exp(-9 * p) + 0.4f * b * std::sin(3.01f * a) * std::exp(-14 * p);
    const float v = std::sqrt(std::max(1 - p, 0.0f)) * std::exp(-5 * p) * std::min(t / tone.attack, 1.0f) * w *
                    tone.amplitude;
    if (first + i < out.size()) out[first + i] = out[first + i] + v;
  }
}

void add_noise(std::vector<float>& out, const NoiseRecipe& noise) {
  const auto c = static_cast<std::size_t>(noise.length * kRate);
  const std::size_t n = std::min(c, out.size());
  // The decay constant is a quarter of the burst, so the noise has fallen to about exp(-4), or 2%,
  // at its end.
  const float tau = static_cast<float>(c) * 0.25f;
  // A fixed seed repeats the same noise on every call. It must not be zero, because xorshift would
  // then stay at zero.
  std::uint32_t state = 0x12345678u;
  float y = 0;  // low-passed noise; u - y is the high-passed part
  for (std::size_t i = 0; i < n; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const float u = static_cast<float>(state) * 2.3283064e-10f * 2 - 1;
    y = y + (u - y) * 0.35f;
    out[i] = out[i] + std::exp(-static_cast<float>(i) / tau) * (u - y) * noise.amplitude;
  }
}

}  // namespace

const SoundRecipe& ui_sound_recipe(UiSound sound) {
  return recipes()[static_cast<std::size_t>(sound) % kUiSoundCount];
}

std::vector<std::int16_t> synthesize_sound(const SoundRecipe& recipe) {
  float end = 0;
  for (const ToneRecipe& tone : recipe.tones) end = std::max(end, tone.onset + tone.length);
  if (recipe.noise) end = std::max(end, recipe.noise->length);
  // Click ends at 0.035 s, so its mix lasts 0.055 s: 2425 samples.
  std::vector<float> mix(static_cast<std::size_t>((end + 0.02f) * kRate), 0.0f);
  for (const ToneRecipe& tone : recipe.tones) add_tone(mix, tone);
  if (recipe.noise) add_noise(mix, *recipe.noise);
  // A 5 ms fade to silence, so a player never ends on a click.
  const std::size_t n = mix.size();
  // Counts back from the end: the last sample is multiplied by 0, the one 219 earlier by 219/220.
  // The minimum keeps a shorter mix from being indexed before its start.
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 220); ++i)
    mix[n - 1 - i] = mix[n - 1 - i] * static_cast<float>(i) / 220;
  std::vector<std::int16_t> samples(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Overlapping tones can sum past 1, and converting an out-of-range float to an integer is
    // undefined. A mix value of 0.5 becomes 16000.
    const float scaled = std::clamp(std::clamp(mix[i], -1.0f, 1.0f) * 32000.0f, -32768.0f, 32767.0f);
    samples[i] = static_cast<std::int16_t>(scaled);  // truncation toward zero
  }
  return samples;
}

const std::array<std::vector<std::uint8_t>, kUiSoundCount>& synthesize_ui_sounds() {
  static const auto* const images = [] {
    auto* out = new std::array<std::vector<std::uint8_t>, kUiSoundCount>;
    for (std::size_t i = 0; i < kUiSoundCount; ++i)
      (*out)[i] = wav_image(synthesize_sound(ui_sound_recipe(static_cast<UiSound>(i))));
    return out;
  }();
  return *images;
}

}  // namespace quobra
