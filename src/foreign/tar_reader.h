#pragma once
// The one-pass TAR reader (ustar, GNU long names, pax records, base-256
// numbers) shared by listing, extraction, test and print, for TAR and TAR.GZ.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "job/command_error.h"

namespace quobra {

// The state of a walk through one TAR stream. The caller that reads an
// entry's data from `source` lowers `data_to_skip` by what it read; the next
// header read skips what is left of the data and then the padding. Used from
// one thread; owns its source.
//
// A sparse file stores only its data segments; `data_to_skip` counts those
// stored bytes, while read_tar_piece and read_tar_entry_data hand out the
// file's real bytes, holes included.
struct TarStreamReader {
  explicit TarStreamReader(std::unique_ptr<ByteReader> src) : source(std::move(src)) {}
  TarStreamReader(const TarStreamReader&) = delete;
  TarStreamReader& operator=(const TarStreamReader&) = delete;

  struct SparseSegment {
    std::uint64_t offset = 0;  // in the real file
    std::uint64_t length = 0;  // stored bytes
  };

  std::unique_ptr<ByteReader> source;
  std::optional<std::string> pending_long_name;
  std::map<std::string, std::string> pending_pax;
  std::uint64_t data_to_skip = 0;
  std::uint64_t padding_to_skip = 0;
  bool finished = false;

  // The current entry's map when it is a sparse file (checked against its
  // real size and its stored bytes), and how far its real bytes were read.
  bool sparse = false;
  std::vector<SparseSegment> sparse_map;
  std::uint64_t sparse_size = 0;
  std::uint64_t sparse_position = 0;
  std::size_t sparse_index = 0;
  std::size_t sparse_last_stored = 0;  // segments before it end in padding
};

// The next entry, std::nullopt at the end of the archive, or an error. Every
// later call after the end reports the end again. A sparse file (old GNU
// type 'S' or the pax forms 0.0, 0.1 and 1.0) comes back under its real name
// and with its real size; a map that does not fit them is Damaged.

std::expected<std::optional<ForeignEntry>, CommandError> read_next_tar_header(TarStreamReader& reader);

// One piece of the current entry's real bytes: stored bytes read into
// `buffer` (at most its size), or a hole of zero bytes that is not written
// anywhere (at most `max_hole` long). Length 0 is the entry's end. An early
// end of the stream is Damaged "Unexpected end of the TAR archive
// (truncated?).".
struct TarPiece {
  std::uint64_t length = 0;
  bool hole = false;
};
std::expected<TarPiece, CommandError> read_tar_piece(TarStreamReader& reader, std::span<std::uint8_t> buffer,
                                                     std::uint64_t max_hole);

// The current entry's real bytes into `out`, holes as zeros; 0 at its end.
std::expected<std::size_t, CommandError> read_tar_entry_data(TarStreamReader& reader, std::span<std::uint8_t> out);

// The source chain of a TAR (`gzipped` false) or TAR.GZ file: 256 KiB
// buffering over the file, and for TAR.GZ the gzip decoder with another
// 256 KiB buffer over it.
std::unique_ptr<ByteReader> open_tar_source(std::unique_ptr<ForeignFile> file, bool gzipped);

// Lists every header of the stream. Reads the cancel flag after each entry.
// A listing whose names and records would hold more than
// kMaxForeignListingBytes is refused as Damaged, naming `shown_path`.
std::expected<std::vector<ForeignEntry>, CommandError> list_tar_stream(TarStreamReader& reader,
                                                                       std::string_view shown_path = {});

// A text field: the bytes before the first NUL, UTF-8 with replacement,
// trimmed of white space.
std::string read_tar_text(std::span<const std::uint8_t> field);

// Adds the records of a pax header's data to `map` (later keys replace
// earlier ones); stops quietly at the first malformed record.
void parse_pax_records(std::span<const std::uint8_t> data, std::map<std::string, std::string>& map);

// Reads and discards n bytes; an early end is Damaged "Unexpected end of the
// TAR archive (truncated?)", a cancel seen between two reads Fatal
// "Cancelled.".
std::expected<void, CommandError> skip_tar_bytes(ByteReader& source, std::uint64_t n);

}  // namespace quobra
