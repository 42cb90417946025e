#pragma once
// One walk over an opened native archive's entry records, in archive order:
// each record in turn, its data then read by the caller (through payload()
// and read_stored_crc()) or skipped here, which reads it to its end and
// checks what can be checked without decoding. Every command, listing and
// preview walks the entries through it. The reader must outlive the walker;
// one thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "job/command_error.h"
#include "qob_archive/archive_reader.h"
#include "qob_format/archive_format.h"

namespace quobra {

// What skipping a file's data found: the CRC-32 stored after it and, for a
// plain file, the CRC-32 of the bytes read (a filtered file's stored CRC
// covers its unfiltered bytes, which only decoding gives).
struct SkippedData {
  std::uint32_t stored_crc = 0;
  std::optional<std::uint32_t> data_crc;
  bool mismatched() const { return data_crc && *data_crc != stored_crc; }
};

class EntryWalker {
 public:
  explicit EntryWalker(ArchiveReader& reader) : reader_(reader), buffer_(kArchiveReadBufferSize) {}
  EntryWalker(const EntryWalker&) = delete;
  EntryWalker& operator=(const EntryWalker&) = delete;

  // The next file or folder record, valid until the next call; nullptr once
  // the end record was read (its count is then end_count()). A file's data
  // must be read or skipped before the next call.
  std::expected<const EntryRecord*, CommandError> next();
  std::uint64_t end_count() const { return end_count_; }

  // Reads past the current file's data and its stored CRC; the caller
  // judges a mismatch. A payload ending first: Damaged "Unexpected end of
  // archive (file truncated?).".
  std::expected<SkippedData, CommandError> skip_data_unchecked();
  // The same, and a plain file's mismatch is damage: "CRC mismatch in
  // '<name>': archive is damaged.".
  std::expected<void, CommandError> skip_data();

  // For reading the current file's data here; the stored CRC follows it.
  BlockReader& payload() { return reader_.payload(); }
  std::expected<std::uint32_t, CommandError> read_stored_crc() { return quobra::read_stored_crc(reader_); }
  ArchiveReader& reader() { return reader_; }
  // A work buffer of kArchiveReadBufferSize bytes the caller may use while
  // it reads the data itself.
  std::span<std::uint8_t> buffer() { return buffer_; }

  // After the end record: the rest of the coded stream decoded and checked
  // ("Verifying end of archive").
  std::expected<void, CommandError> finish() { return verify_archive_end(reader_); }

 private:
  ArchiveReader& reader_;
  std::vector<std::uint8_t> buffer_;
  EntryRecord record_;
  std::uint64_t end_count_ = 0;
};

}  // namespace quobra
