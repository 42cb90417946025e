#pragma once
// The 40-byte trailer at the end of a self-extracting file, little-endian:
//   0  8  magic "QUOBRASF"
//   8  4  marker 344
//  12  8  archive offset (length of the program part)
//  20  8  archive length (volume 1's bytes in this file)
//  28  8  archive end (offset + length; written, never read)
//  36  4  CRC-32 of bytes 0..35

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quobra {

inline constexpr std::size_t kSfxTrailerSize = 40;
inline constexpr std::uint32_t kSfxMarker = 344;

struct SfxLocation {
  std::uint64_t archive_offset = 0;
  std::uint64_t archive_length = 0;
};

std::array<std::uint8_t, kSfxTrailerSize> encode_sfx_trailer(std::uint64_t archive_offset,
                                                             std::uint64_t archive_length);

// The archive inside a self-extracting file, when the file ends with a valid
// trailer; none on any failure, and at once for what is not a regular file.
std::optional<SfxLocation> probe_sfx_trailer(const std::string& path);

}  // namespace quobra
