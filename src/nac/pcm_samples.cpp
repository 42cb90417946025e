/*
 * Both directions walk frame by frame and, within a frame, channel by channel, moving one byte
 * pointer by the sample width, so the buffers must be sized for the whole block beforehand.
 */
#include "nac/pcm_samples.h"

namespace quobra {

void interleave_pcm_samples(const NacChannels& channels, const PcmLayout& layout, std::uint32_t frames,
                            std::vector<std::uint8_t>& out) {
  out.clear();
  // The channel count comes from the vectors here, not from the layout, so the two must agree for
  // the bytes to read back correctly.
  const std::size_t count = channels.size();
  const unsigned width = layout.bits / 8;
  out.resize(static_cast<std::size_t>(frames) * count * width);
  std::uint8_t* p = out.data();
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (std::size_t c = 0; c < count; ++c) {
      // As unsigned two's complement, negative samples split into bytes by plain shifts: -2 at 16
      // bits gives FF FE in big-endian order.
      const auto v = static_cast<std::uint64_t>(channels[c][i]);
      if (width == 1) {
        *p++ = static_cast<std::uint8_t>(layout.signed_samples ? v : (v ^ 0x80));
      } else if (layout.big_endian) {
        for (unsigned b = width; b-- > 0;) *p++ = static_cast<std::uint8_t>(v >> (8 * b));
      } else {
        for (unsigned b = 0; b < width; ++b) *p++ = static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
  }
}

void deinterleave_pcm_samples(std::span<const std::uint8_t> block, const PcmLayout& layout,
                              std::uint32_t frames, NacChannels& channels) {
  const unsigned count = layout.channels;
  const unsigned width = layout.bits / 8;
  channels.resize(count);
  for (auto& ch : channels) {
    // Clearing keeps the capacity, so buffers reused for further blocks need no new allocation.
    ch.clear();
    ch.reserve(frames);
  }
  const std::uint8_t* p = block.data();
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < count; ++c) {
      std::int64_t value;
      if (width == 1) {
        value = layout.signed_samples ? static_cast<std::int8_t>(p[0]) : static_cast<std::int64_t>(p[0]) - 128;
      } else {
        std::uint32_t raw = 0;
        if (layout.big_endian) {
          for (unsigned b = 0; b < width; ++b) raw = (raw << 8) | p[b];
        } else {
          for (unsigned b = width; b-- > 0;) raw = (raw << 8) | p[b];
        }
        const unsigned unused = 32 - 8 * width;
        // The left shift puts the sample's sign bit in bit 31 and the signed right shift copies it
        // back down: 24-bit FFFFFE becomes FFFFFE00, then -2. At 32 bits both shifts are zero.
        value = static_cast<std::int32_t>(raw << unused) >> unused;
      }
      channels[c].push_back(value);
      p += width;
    }
  }
}

NacChannels new_channel_buffers(unsigned channels, std::uint32_t block_frames) {
  NacChannels out(channels);
  for (auto& ch : out) ch.reserve(block_frames);
  return out;
}

}  // namespace quobra
