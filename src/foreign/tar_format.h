#pragma once
// The TAR header fields the reader uses. Data follows a header in whole
// 512-byte blocks; a block of zeros (or the stream's end at a block boundary)
// ends the archive.

#include <cstddef>
#include <cstdint>

namespace quobra::tar {

inline constexpr std::size_t kBlockSize = 512;

inline constexpr std::size_t kNameOffset = 0, kNameWidth = 100;
inline constexpr std::size_t kModeOffset = 100, kModeWidth = 8;
inline constexpr std::size_t kSizeOffset = 124, kSizeWidth = 12;
inline constexpr std::size_t kMtimeOffset = 136, kMtimeWidth = 12;
inline constexpr std::size_t kChecksumOffset = 148, kChecksumWidth = 8;
inline constexpr std::size_t kTypeOffset = 156;
inline constexpr std::size_t kMagicOffset = 257;  // "ustar"
inline constexpr std::size_t kPrefixOffset = 345, kPrefixWidth = 155;

// GNU headers carry "ustar  \0" at the magic; where ustar keeps the name
// prefix they keep times and, for a sparse file, the first four map slots.
inline constexpr char kGnuMagic[8] = {'u', 's', 't', 'a', 'r', ' ', ' ', '\0'};

// Old GNU sparse file (type 'S'): four map slots of (offset, size) text
// numbers, a flag telling that extension blocks follow, the real size. Each
// extension block after the header holds 21 more slots and its own flag.
inline constexpr std::size_t kSparseSlotsOffset = 386;
inline constexpr std::size_t kSparseSlotCount = 4;
inline constexpr std::size_t kSparseSlotWidth = 24;  // offset[12], size[12]
inline constexpr std::size_t kSparseNumberWidth = 12;
inline constexpr std::size_t kSparseExtendedOffset = 482;
inline constexpr std::size_t kSparseRealSizeOffset = 483;
inline constexpr std::size_t kSparseExtensionSlotCount = 21;
inline constexpr std::size_t kSparseExtensionFlagOffset = 504;

// The largest sparse map a reader holds for one file; a map with more
// segments is refused as damaged rather than grown without bound.
inline constexpr std::size_t kMaxSparseSegments = 1u << 21;

// Type flags with a meaning of their own; every other value is a regular file.
inline constexpr char kTypeHardLink = '1';
inline constexpr char kTypeSymlink = '2';
inline constexpr char kTypeCharDevice = '3';
inline constexpr char kTypeBlockDevice = '4';
inline constexpr char kTypeDirectory = '5';
inline constexpr char kTypeFifo = '6';
inline constexpr char kTypeGnuLongName = 'L';
inline constexpr char kTypeGnuLongLink = 'K';
inline constexpr char kTypePaxLocal = 'x';
inline constexpr char kTypePaxGlobal = 'g';
inline constexpr char kTypeVolumeLabel = 'V';
inline constexpr char kTypeGnuSparse = 'S';

// Long-name and pax records are held in memory only up to this size; larger
// ones are skipped and count as empty.
inline constexpr std::uint64_t kMaxSpecialRecord = 16ull * 1024 * 1024;

inline constexpr std::uint64_t padding_of(std::uint64_t size) { return (kBlockSize - size % kBlockSize) % kBlockSize; }

}  // namespace quobra::tar
