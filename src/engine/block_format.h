#pragma once
// Layout of the payload engines (doc/qob_format.md describes them with the
// rest of the container).
//
// Engine 0: the record stream unchanged. Engine 1: one Zstandard stream of
// the record stream (any number of concatenated frames when read). Engine 2:
// blocks, then one 0x00 byte. A block is a header, the coder's output cut
// into frames [u32 LE length][bytes], then a frame length of 0.
//
// Block headers (little-endian):
//   0x00                                   end of the block stream
//   0x01                                   Zstandard
//   0x02 dict:u32 lc:u8 lp:u8 pb:u8        raw LZMA2
//   0x03 order:u8 memory:u32 reserved:u8=0 PPMd variant I

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quobra {

enum class PayloadEngine : std::uint8_t { Stored = 0, ZstdStream = 1, Blocks = 2 };

// The engine a header's byte names; nothing for a byte no engine has.
constexpr std::optional<PayloadEngine> payload_engine_of(std::uint8_t byte) {
  if (byte > static_cast<std::uint8_t>(PayloadEngine::Blocks)) return std::nullopt;
  return static_cast<PayloadEngine>(byte);
}

inline constexpr std::uint8_t kBlockEnd = 0;
inline constexpr std::uint8_t kBlockZstd = 1;
inline constexpr std::uint8_t kBlockLzma2 = 2;
inline constexpr std::uint8_t kBlockPpmd = 3;

// Writers emit a frame whenever this much coder output has collected.
inline constexpr std::size_t kFrameSize = 262144;
// Readers refuse longer frames.
inline constexpr std::uint32_t kMaxFrameLength = 1048576;

inline constexpr std::size_t kCoderBufferSize = 32768;
inline constexpr std::size_t kLzmaInputBufferSize = 8192;
inline constexpr std::size_t kDrainBufferSize = 8192;

// Limits a reader checks in block headers.
inline constexpr std::uint32_t kMinLzmaDictionary = 4096;
inline constexpr std::uint32_t kMaxLzmaDictionary = 1610612736;  // 1.5 GiB
inline constexpr std::uint32_t kMinPpmdMemoryRead = 65536;
inline constexpr std::uint32_t kMaxPpmdMemoryRead = 1073741824;  // 1 GiB
inline constexpr std::uint32_t kMinPpmdMemoryWrite = 2064;

}  // namespace quobra
