#pragma once
// The layout of one audio-codec block (doc/media_formats.md, "NAC blocks").
// A block is one subframe per channel; a two-channel block starts with a
// 2-bit stereo mode and may carry the side channel at one bit more width.
// All sample arithmetic is 64-bit two's complement that wraps on overflow.

#include <cstdint>
#include <vector>

namespace quobra {

enum class NacStereoMode : std::uint8_t {
  Independent = 0,  // left, right
  LeftSide = 1,     // left, side = left - right (width + 1)
  SideRight = 2,    // side (width + 1), right
  MidSide = 3,      // mid = (left + right) >> 1, side (width + 1)
};

enum class NacSubframeKind : std::uint8_t {
  Constant = 0,  // value (w bits, signed)
  Verbatim = 1,  // wasted bits (5), n samples (e bits)
  Fixed = 2,     // wasted bits (5), order (3), warm-up, residual
  Lpc = 3,       // wasted bits (5), order-1 (5), precision-1 (4), shift (5), coefficients, warm-up, residual
};

inline constexpr unsigned kNacKindBits = 2;
inline constexpr unsigned kNacModeBits = 2;
inline constexpr unsigned kNacWastedBits = 5;
inline constexpr unsigned kNacFixedOrderBits = 3;
inline constexpr unsigned kNacMaxFixedOrder = 4;
inline constexpr unsigned kNacLpcOrderBits = 5;
inline constexpr unsigned kNacLpcPrecisionBits = 4;
inline constexpr unsigned kNacLpcShiftBits = 5;
inline constexpr unsigned kNacPartitionOrderBits = 4;
inline constexpr unsigned kNacMaxPartitionOrder = 8;
inline constexpr unsigned kNacRiceParameterBits = 5;
// A Rice quotient longer than this many zero bits is refused.
inline constexpr std::uint64_t kNacMaxRiceQuotient = std::uint64_t{1} << 40;

// Frames per block of a media entry; the decoder refuses larger blocks.
inline constexpr std::uint32_t kNacBlockFrames = 4096;

using NacChannels = std::vector<std::vector<std::int64_t>>;

// Wrapping 64-bit arithmetic on samples without signed-overflow traps.
inline std::int64_t nac_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
inline std::int64_t nac_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
inline std::int64_t nac_mul(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
inline std::int64_t nac_shl(std::int64_t a, unsigned s) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) << s);
}

// The prediction of a fixed predictor of order 0..4 from history[-1], history[-2], ...
// `last` points one past the newest sample of the history.
inline std::int64_t nac_fixed_prediction(const std::int64_t* last, unsigned order) {
  switch (order) {
    case 0: return 0;
    case 1: return last[-1];
    case 2: return nac_sub(nac_mul(2, last[-1]), last[-2]);
    case 3: return nac_add(nac_sub(nac_mul(3, last[-1]), nac_mul(3, last[-2])), last[-3]);
    default:
      return nac_sub(nac_add(nac_sub(nac_mul(4, last[-1]), nac_mul(6, last[-2])), nac_mul(4, last[-3])),
                     last[-4]);
  }
}

// First index of partition i of 2^order partitions over m values.
inline std::uint64_t nac_partition_start(std::uint64_t m, std::uint64_t i, unsigned order) {
  return (m * i) >> order;
}

}  // namespace quobra
