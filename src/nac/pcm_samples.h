#pragma once
// Conversion between interleaved PCM bytes and the codec's per-channel
// 64-bit samples. Pure functions over the caller's buffers.

#include <cstdint>
#include <span>
#include <vector>

#include "nac/nac_format.h"

namespace quobra {

// How the samples of a PCM payload are stored.
struct PcmLayout {
  unsigned channels = 1;        // 1..8
  unsigned bits = 16;           // 8, 16, 24 or 32
  bool big_endian = false;      // byte order of 16-, 24- and 32-bit samples
  bool signed_samples = true;   // consulted for 8-bit samples only
  unsigned bytes_per_frame() const { return channels * bits / 8; }
};

// Clears `out` and fills it with `frames` frames of the channels'
// samples interleaved, each cut to its low `bits` bits; 8-bit samples are
// flipped to unsigned (XOR 0x80) unless the layout is signed.
// Every channel must hold at least `frames` samples.
void interleave_pcm_samples(const NacChannels& channels, const PcmLayout& layout, std::uint32_t frames,
                            std::vector<std::uint8_t>& out);

// Clears each of the layout's channel vectors and appends the block's
// samples, sign-extended from their width; unsigned 8-bit samples are
// centred by subtracting 128. `block` holds at least frames × bytes_per_frame bytes.
void deinterleave_pcm_samples(std::span<const std::uint8_t> block, const PcmLayout& layout,
                              std::uint32_t frames, NacChannels& channels);

// One empty vector per channel, each with room for `block_frames` samples.
NacChannels new_channel_buffers(unsigned channels, std::uint32_t block_frames);

}  // namespace quobra
