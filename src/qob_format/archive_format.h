#pragma once
// The byte layout of a native archive (all integers little-endian); the
// whole container, with its limits and a worked example, is described in
// doc/qob_format.md.
//
// Header:  signature(8) version(1)=3 flags(1) engine(1) reserved(1)=0, then
//          the sections whose flag is set, in this order:
//   flag 1  encryption: memory KiB u32, passes u32, lanes u32, salt 16, nonce prefix 19
//   flag 2  legal statement: u32 n (1..65,536), n bytes of UTF-8
//   flag 4  cover: u32 n (1..4 MiB), a JPEG or PNG picture
//   flag 8  volume size: u64, never 0
// Payload: the record stream, coded by the engine (engine/block_format.h).
//
// Records: type u8, then
//   0 end:      u64 number of file and folder records before it
//   1 file:     common fields, u64 size, size bytes, u32 CRC-32
//   2 folder:   common fields
//   3 filtered: common fields, u64 size, kind u8, method u8, p u8, p bytes,
//               a filter frame stream, u32 CRC-32 of the unfiltered content
// Common fields: name length u16 (0..4096), name (UTF-8, '/' separated),
//                mtime u64 (seconds since 1970), mode u32.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/block_format.h"

namespace quobra {

inline constexpr std::array<std::uint8_t, 8> kArchiveSignature = {0x89, 'Q', 'O', 'B', 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::uint8_t kFormatVersion = 3;
inline constexpr std::size_t kFixedHeaderSize = 12;

inline constexpr std::uint8_t kFlagEncrypted = 1;
inline constexpr std::uint8_t kFlagLegal = 2;
inline constexpr std::uint8_t kFlagCover = 4;
inline constexpr std::uint8_t kFlagVolumeSize = 8;
inline constexpr std::uint8_t kMaxFlags = 15;

inline constexpr std::size_t kEncryptionSectionSize = 47;
inline constexpr std::uint32_t kMaxLegalLength = 65536;
inline constexpr std::uint32_t kMaxCoverLength = 4194304;

// A cover is a JPEG or a PNG picture, as its first bytes tell.
inline bool is_cover_picture(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 3> kJpeg = {0xFF, 0xD8, 0xFF};
  static constexpr std::array<std::uint8_t, 8> kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return (bytes.size() >= kJpeg.size() && std::equal(kJpeg.begin(), kJpeg.end(), bytes.begin())) ||
         (bytes.size() >= kPng.size() && std::equal(kPng.begin(), kPng.end(), bytes.begin()));
}

inline constexpr std::uint8_t kRecordEnd = 0;
inline constexpr std::uint8_t kRecordFile = 1;
inline constexpr std::uint8_t kRecordFolder = 2;
inline constexpr std::uint8_t kRecordFiltered = 3;
inline constexpr std::size_t kMaxNameLength = 4096;

// What a writer puts into a new archive's header.
struct ArchiveHeader {
  bool encrypted = false;
  PayloadEngine engine = PayloadEngine::Stored;
  std::uint32_t kdf_memory_kib = 0;
  std::uint32_t kdf_passes = 0;
  std::uint32_t kdf_lanes = 0;
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 19> nonce_prefix{};
  std::optional<std::string> legal_text;
  std::optional<std::vector<std::uint8_t>> cover;
  std::optional<std::uint64_t> volume_size;
};

struct EntryFilter {
  std::uint8_t kind = 0;
  std::uint8_t method = 0;
  std::vector<std::uint8_t> params;
};

// One file or folder record as read.
struct EntryRecord {
  std::string name;
  std::uint64_t mtime = 0;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
  bool is_folder = false;
  std::optional<EntryFilter> filter;
};

}  // namespace quobra
