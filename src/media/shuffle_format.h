#pragma once
// Byte planes of a block of PCM frames: byte b (0 = least significant) of
// the stored value of frame j, channel k sits at (k × c + b) × n + j, with c
// bytes per sample and n frames. Shuf+Delta stores each sample's difference
// to the previous sample of its channel; that state runs across the blocks of
// one entry.

#include <cstdint>
#include <vector>

namespace quobra {

inline constexpr std::uint32_t kShuffleBlockFrames = 32768;

// One u32 per channel, zero at the start of an entry.
using ShuffleDeltaState = std::vector<std::uint32_t>;

inline std::uint32_t shuffle_sample_mask(unsigned bytes_per_sample) {
  return bytes_per_sample >= 4 ? 0xFFFFFFFFu : ((std::uint32_t{1} << (8 * bytes_per_sample)) - 1);
}

}  // namespace quobra
