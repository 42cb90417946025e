#pragma once
// The bytes of a package file (all integers little-endian):
//
//   "QUOBRAX2"  header line: one JSON object, UTF-8, no LF  LF  body  [tag]
//
// The body is one Zstandard frame whose content is the record stream; when
// the header's "encrypted" member is true, the body is stored XORed with the
// sha256-ctr keystream and followed by a 32-byte HMAC-SHA256 tag over the
// header text and the stored body. Records:
//
//   1 file    u16 L, L name bytes, u64 mtime, u32 mode, u64 size S, S bytes, u32 CRC-32
//   2 folder  u16 L, L name bytes, u64 mtime, u32 mode
//   0 end     u64 number of file and folder records before it
//
// See doc/package_format.md for the key derivation and what readers check.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quobra {

inline constexpr std::string_view kPackageSignature = "QUOBRAX2";
inline constexpr std::string_view kPackageFormatName = "quobra-package";

// Readers' limits.
inline constexpr std::size_t kMaxPackageHeaderBytes = 8388608;
// Opening and exporting stream, so the record stream's length costs no
// memory and is not limited; a limit can still be given for a run.
inline constexpr std::uint64_t kNoPackageRecordStreamLimit = UINT64_MAX;
inline constexpr std::size_t kMaxPackageNameBytes = 4096;

// Writer's limits.
inline constexpr std::size_t kMaxPackageTitleBytes = 256;
inline constexpr std::size_t kMaxPackageAuthorBytes = 256;
inline constexpr std::size_t kMaxPackageDescriptionBytes = 4096;
inline constexpr std::size_t kMaxPackageEulaBytes = 65536;
inline constexpr std::size_t kMaxPackageCoverBytes = 4194304;

inline constexpr std::size_t kPackageTagBytes = 32;
inline constexpr std::size_t kPackageSaltBytes = 16;
inline constexpr std::size_t kPackageNonceBytes = 16;
inline constexpr std::size_t kPackageKeyBlockBytes = 64;
inline constexpr std::uint32_t kPackageKeyRounds = 600000;
inline constexpr int kPackageZstdLevel = 19;

inline constexpr std::uint8_t kPackageRecordEnd = 0;
inline constexpr std::uint8_t kPackageRecordFile = 1;
inline constexpr std::uint8_t kPackageRecordFolder = 2;

inline constexpr std::size_t kPackageCopyBufferBytes = 262144;

}  // namespace quobra
