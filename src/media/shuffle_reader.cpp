/*
 * Rebuilds interleaved PCM bytes from byte planes, undoing the per-channel delta on request.
 * Blocks must arrive in stream order with the same delta vector, since each sample builds on the
 * one before it.
 */
#include "media/shuffle_reader.h"

namespace quobra {

void unshuffle_pcm_bytes(std::span<const std::uint8_t> planes, const AudioFilterParams& params, std::uint32_t n,
                         bool use_delta, ShuffleDeltaState& delta, std::vector<std::uint8_t>& out) {
  const unsigned c = params.bits_per_sample / 8u;
  const unsigned channels = params.channels;
  const std::uint32_t mask = shuffle_sample_mask(c);
  delta.resize(channels, 0);
  out.clear();
  out.resize(static_cast<std::size_t>(n) * channels * c);
  std::uint8_t* p = out.data();
  for (std::uint32_t j = 0; j < n; ++j) {
    for (unsigned k = 0; k < channels; ++k) {
      std::uint32_t s = 0;
      for (unsigned b = 0; b < c; ++b) {
        s |= static_cast<std::uint32_t>(planes[(static_cast<std::size_t>(k) * c + b) * n + j]) << (8 * b);
      }
      std::uint32_t v = s;
      if (use_delta) {
        // The mask wraps the sum to the sample width: with 16 bits, a stored 0xFFFF after a
        // previous 5 gives 4.
        v = (s + delta[k]) & mask;
        delta[k] = v;
      }
      if (params.big_endian) {
        // Counts down to 0 without the unsigned index wrapping inside the body.
        for (unsigned b = c; b-- > 0;) *p++ = static_cast<std::uint8_t>(v >> (8 * b));
      } else {
        for (unsigned b = 0; b < c; ++b) *p++ = static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
  }
}

}  // namespace quobra
