#pragma once
// The one WAV layout the interface sounds are written in: a 44-byte RIFF
// header (PCM, mono, 44100 Hz, 16-bit) followed by the samples, all integers
// little-endian.
//
//   0  "RIFF"   4  36 + 2n   8  "WAVE"  12  "fmt "  16  16 (fmt size)
//  20  1 (PCM)  22  1 (mono) 24  44100  28  88200 (bytes per second)
//  32  2 (frame bytes)       34  16 (bits)           36  "data"  40  2n
//  44  n signed 16-bit samples

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quobra {

inline constexpr std::uint32_t kWavSampleRate = 44100;
inline constexpr std::size_t kWavHeaderSize = 44;

// The whole file image of the given samples.
std::vector<std::uint8_t> wav_image(std::span<const std::int16_t> samples);

}  // namespace quobra
