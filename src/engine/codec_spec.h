#pragma once
// The packed description of one block's coder (a u64):
//   bits 0-7   method: 0 Zstandard, 1 LZMA2, other PPMd (writers use 2)
//   bits 8-15  LZMA2 lc / PPMd model order
//   bits 16-23 LZMA2 lp
//   bits 24-31 LZMA2 pb
//   bits 32-63 Zstandard level / LZMA2 dictionary / PPMd memory, in bytes

#include <cstdint>

namespace quobra {

using CodecSpec = std::uint64_t;

inline constexpr std::uint8_t codec_method(CodecSpec spec) { return static_cast<std::uint8_t>(spec); }
inline constexpr std::uint8_t codec_byte(CodecSpec spec, int index) { return static_cast<std::uint8_t>(spec >> (8 * index)); }
inline constexpr std::uint32_t codec_value(CodecSpec spec) { return static_cast<std::uint32_t>(spec >> 32); }

inline constexpr CodecSpec zstd_codec(std::int32_t level) {
  return static_cast<CodecSpec>(static_cast<std::uint32_t>(level)) << 32;
}
inline constexpr CodecSpec lzma2_codec(std::uint32_t dictionary, std::uint8_t lc, std::uint8_t lp, std::uint8_t pb) {
  return (static_cast<CodecSpec>(dictionary) << 32) | (static_cast<CodecSpec>(pb) << 24) |
         (static_cast<CodecSpec>(lp) << 16) | (static_cast<CodecSpec>(lc) << 8) | 1;
}
inline constexpr CodecSpec ppmd_codec(std::uint8_t order, std::uint32_t memory) {
  return (static_cast<CodecSpec>(memory) << 32) | (static_cast<CodecSpec>(order) << 8) | 2;
}

// LZMA2 lc 3, lp 0, pb 2, 1 MiB dictionary: the block holding the end record.
inline constexpr CodecSpec kEndBlockCodec = 0x0010000002000301ull;
// What a reader reports before any block was read.
inline constexpr CodecSpec kNoBlockCodec = 0xFF;
// What a reader reports for a Zstandard block, whose level is not stored.
inline constexpr CodecSpec kReadZstdCodec = 0x0000001300000000ull;

static_assert(lzma2_codec(1048576, 3, 0, 2) == kEndBlockCodec);

}  // namespace quobra
