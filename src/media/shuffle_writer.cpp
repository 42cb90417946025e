/*
 * Splits interleaved PCM samples into byte planes, optionally replacing each sample with its
 * difference from the previous one in its channel. The delta vector links successive blocks, so
 * they must be passed in order.
 */
#include "media/shuffle_writer.h"

namespace quobra {

std::vector<std::uint8_t> shuffle_pcm_bytes(std::span<const std::uint8_t> block, const AudioFilterParams& params,
                                            std::uint32_t n, bool use_delta, ShuffleDeltaState& delta) {
  const unsigned c = params.bits_per_sample / 8u;
  const unsigned channels = params.channels;
  const std::uint32_t mask = shuffle_sample_mask(c);
  delta.resize(channels, 0);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * channels * c);
  const std::uint8_t* p = block.data();
  for (std::uint32_t j = 0; j < n; ++j) {
    for (unsigned k = 0; k < channels; ++k) {
      std::uint32_t v = 0;
      if (params.big_endian) {
        for (unsigned b = 0; b < c; ++b) v = (v << 8) | p[b];
      } else {
        for (unsigned b = c; b-- > 0;) v = (v << 8) | p[b];
      }
      p += c;
      std::uint32_t s = v;
      if (use_delta) {
        // Wraps to the sample width, so 4 after 5 in 16 bits is stored as 0xFFFF.
        s = (v - delta[k]) & mask;
        // Keeps the original sample and not the difference, matching the value the reader has
        // after decoding.
        delta[k] = v;
      }
      for (unsigned b = 0; b < c; ++b) {
        out[(static_cast<std::size_t>(k) * c + b) * n + j] = static_cast<std::uint8_t>(s >> (8 * b));
      }
    }
  }
  return out;
}

}  // namespace quobra
