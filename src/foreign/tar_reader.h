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

#include "archive/command_error.h"
#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"

namespace quobra {

// The state of a walk through one TAR stream. The caller that reads an
// entry's data from `source` lowers `data_to_skip` by what it read; the next
// header read skips what is left of the data and then the padding. Used from
// one thread; owns its source.
struct TarStreamReader {
  explicit TarStreamReader(std::unique_ptr<ByteReader> src) : source(std::move(src)) {}
  TarStreamReader(const TarStreamReader&) = delete;
  TarStreamReader& operator=(const TarStreamReader&) = delete;

  std::unique_ptr<ByteReader> source;
  std::optional<std::string> pending_long_name;
  std::map<std::string, std::string> pending_pax;
  std::uint64_t data_to_skip = 0;
  std::uint64_t padding_to_skip = 0;
  bool finished = false;
};

// The next entry, std::nullopt at the end of the archive, or an error. Every
// later call after the end reports the end again.
std::expected<std::optional<ForeignEntry>, CommandError> read_next_tar_header(TarStreamReader& reader);

// The source chain of a TAR (`gzipped` false) or TAR.GZ file: 256 KiB
// buffering over the file, and for TAR.GZ the gzip decoder with another
// 256 KiB buffer over it.
std::unique_ptr<ByteReader> open_tar_source(std::unique_ptr<ForeignFile> file, bool gzipped);

// Lists every header of the stream. Reads the cancel flag after each entry.
std::expected<std::vector<ForeignEntry>, CommandError> list_tar_stream(TarStreamReader& reader);

// A text field: the bytes before the first NUL, UTF-8 with replacement,
// trimmed of white space.
std::string read_tar_text(std::span<const std::uint8_t> field);

// Adds the records of a pax header's data to `map` (later keys replace
// earlier ones); stops quietly at the first malformed record.
void parse_pax_records(std::span<const std::uint8_t> data, std::map<std::string, std::string>& map);

// Reads and discards n bytes; an early end is Damaged "Unexpected end of the
// TAR archive (truncated?)".
std::expected<void, CommandError> skip_tar_bytes(ByteReader& source, std::uint64_t n);

}  // namespace quobra
