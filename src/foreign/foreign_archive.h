#pragma once
// The listing of a foreign archive and the one entry point that lists any of
// the four kinds. A listing owns its entries and holds no open file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foreign/foreign_kind.h"
#include "job/command_error.h"

namespace quobra {

// What a link or special file is; such an entry is listed, never created.
enum class SpecialKind : std::uint8_t { None, HardLink, SymbolicLink, CharacterDevice, BlockDevice, Fifo };

// "Hard link", "Symbolic link", "Character device", "Block device", "FIFO";
// empty for None. The method label such an entry is listed with.
std::string_view special_kind_label(SpecialKind kind);

struct ForeignEntry {
  std::string name;          // normalised: '/' separators, no leading "./", no trailing '/'
  std::string method_label;  // ZIP method name, "Symbolic link" for links, else empty
  std::uint64_t size = 0;    // uncompressed
  std::int64_t mtime = 0;    // seconds since 1970 UTC; 0 when unknown
  std::uint64_t data_offset = 0;  // ZIP: offset of the local header
  std::uint64_t packed_size = 0;  // ZIP: compressed size
  std::uint32_t mode = 0;         // permission bits for the extracted file
  std::uint32_t crc32 = 0;        // ZIP only
  std::uint16_t method = 0;       // ZIP only
  std::uint16_t flags = 0;        // ZIP only
  bool is_dir = false;
  bool is_link = false;  // a link or special file; never created
  SpecialKind special = SpecialKind::None;  // which, when is_link
};

struct ForeignArchive {
  std::vector<ForeignEntry> entries;  // archive order
  std::uint64_t archive_size = 0;     // from the path's status; 0 when unknown
  std::uint64_t index_offset = 0;     // ZIP: where the central directory starts
  ForeignKind kind = ForeignKind::None;
};

// What a foreign listing may hold in names and records. A TAR keeps every
// name it lists and a long name may reach 16 MiB, so a small compressed
// archive could otherwise make a listing hold gigabytes.
inline constexpr std::uint64_t kMaxForeignListingBytes = 256ull * 1024 * 1024;

// Counts what a listing holds; false once an entry takes it past the limit.
class ListingBudget {
 public:
  bool add(const ForeignEntry& entry) {
    used_ += sizeof(ForeignEntry) + entry.name.size() + entry.method_label.size();
    return used_ <= kMaxForeignListingBytes;
  }

 private:
  std::uint64_t used_ = 0;
};

// Damaged: the listing of the archive at `shown_path` is over the limit.
CommandError listing_too_large_error(std::string_view shown_path);

// Whether a listing reports how far it has read the file: Counted sets
// BYTES_TOTAL to the file's size (at least 1) and moves BYTES_DONE with every
// byte of the file read, up to the total once the listing is complete (the
// window's opening ring). Uncounted leaves the counters to the caller (an
// extraction counts what it writes after listing).
enum class ListingProgress : std::uint8_t { Uncounted, Counted };

// Decides the kind and lists the archive. A file that is no foreign archive is
// Damaged "'{}' is not an archive Oxtel can open (...)"; the per-format errors
// are those of the ZIP, TAR and GZIP readers. The listing stops with Fatal
// "Cancelled." soon after CANCEL_REQUESTED is set, also inside a large entry
// of a TAR.
std::expected<ForeignArchive, CommandError> open_foreign_archive(
    std::string_view path, ListingProgress progress = ListingProgress::Uncounted);

// The failure every foreign reader reports when the archive cannot be opened.
CommandError foreign_open_error(IoError error);

// The failure every foreign reader reports when reading the archive fails.
CommandError foreign_reading_error(IoError error);

}  // namespace quobra
