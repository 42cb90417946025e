#pragma once
// The Deflate-recompression container: a file's own bytes with each kept
// Deflate stream replaced by its plain bytes and its reconstruction record.
// Segments, each opened by a tag byte, integers little-endian:
//   0x00 raw      u64 length L, then L bytes of the file
//   0x01 deflate  u64 plain length P, u32 record length R, P plain bytes,
//                 R record bytes
//   0xFF end      the last byte
// The raw bytes and the rebuilt streams, in segment order, are the file.

#include <cstdint>
#include <string_view>

namespace quobra {

enum class RecompSource : std::uint8_t { Zip = 0, Pdf = 1, Gzip = 2, None = 255 };

inline constexpr std::uint8_t kSegmentRaw = 0x00;
inline constexpr std::uint8_t kSegmentDeflate = 0x01;
inline constexpr std::uint8_t kSegmentEnd = 0xFF;

// Files outside this window are never candidates; it also bounds what a
// candidate costs in memory, since it is read whole.
inline constexpr std::uint64_t kMinRecompFileSize = 1024;
inline constexpr std::uint64_t kMaxRecompFileSize = 0x20000000;

inline constexpr std::uint64_t kMaxSegmentPlain = 0x20000000;
inline constexpr std::uint32_t kMaxSegmentRecord = 0x4000000;

// Raw bytes are copied and checked in pieces of this size.
inline constexpr std::size_t kRecompCopyPiece = 262144;

// A stream pays only when it is at least this long and its record at most
// half of it.
inline constexpr std::uint64_t kMinKeptStream = 64;

// "ZIP", "PDF", "GZIP"; empty for None.
inline std::string_view recomp_label(RecompSource source) {
  switch (source) {
    case RecompSource::Zip: return "ZIP";
    case RecompSource::Pdf: return "PDF";
    case RecompSource::Gzip: return "GZIP";
    case RecompSource::None: break;
  }
  return {};
}

}  // namespace quobra
