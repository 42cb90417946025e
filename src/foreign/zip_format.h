#pragma once
// The ZIP structures the reader uses (all little-endian). Sizes, CRC-32 values
// and offsets come from the central directory only; of a local header just its
// signature and the two lengths that lead to the data are read.

#include <cstdint>

namespace quobra::zip {

inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t kCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kLocalSignature = 0x04034B50;

// End of central directory record, without its comment.
inline constexpr std::size_t kEndSize = 22;
inline constexpr std::size_t kEndEntryCount = 10;  // u16
inline constexpr std::size_t kEndDirSize = 12;     // u32
inline constexpr std::size_t kEndDirOffset = 16;   // u32

// Zip64 locator, directly before the end record.
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kZip64LocatorEndOffset = 8;  // u64

// Zip64 end record (the part read).
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64EndEntryCount = 32;  // u64
inline constexpr std::size_t kZip64EndDirSize = 40;     // u64
inline constexpr std::size_t kZip64EndDirOffset = 48;   // u64

// Central directory record.
inline constexpr std::size_t kCentralSize = 46;
inline constexpr std::size_t kCentralFlags = 8;
inline constexpr std::size_t kCentralMethod = 10;
inline constexpr std::size_t kCentralDosTime = 12;
inline constexpr std::size_t kCentralDosDate = 14;
inline constexpr std::size_t kCentralCrc = 16;
inline constexpr std::size_t kCentralPackedSize = 20;
inline constexpr std::size_t kCentralSize32 = 24;
inline constexpr std::size_t kCentralNameLength = 28;
inline constexpr std::size_t kCentralExtraLength = 30;
inline constexpr std::size_t kCentralCommentLength = 32;
inline constexpr std::size_t kCentralExternalAttrs = 38;
inline constexpr std::size_t kCentralLocalOffset = 42;

// Local file header. Its copies of the method, CRC-32 and sizes must agree
// with the central directory unless flag bit 3 defers them to a data
// descriptor after the data.
inline constexpr std::size_t kLocalSize = 30;
inline constexpr std::size_t kLocalFlags = 6;
inline constexpr std::size_t kLocalMethod = 8;
inline constexpr std::size_t kLocalCrc = 14;
inline constexpr std::size_t kLocalPackedSize = 18;
inline constexpr std::size_t kLocalSize32 = 22;
inline constexpr std::size_t kLocalNameLength = 26;
inline constexpr std::size_t kLocalExtraLength = 28;

inline constexpr std::uint16_t kZip64ExtraId = 1;
inline constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodAes = 99;

// Limits of the reader: the end record is searched in the last 66,020 bytes
// (a maximal comment plus the record plus a Zip64 locator and some slack), and
// the central directory, read whole into memory, may hold at most 256 MiB.
inline constexpr std::uint64_t kEndSearchWindow = 66020;
inline constexpr std::uint64_t kMaxCentralDirectory = 256ull * 1024 * 1024;

}  // namespace quobra::zip
