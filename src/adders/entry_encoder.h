#pragma once
// Encoding of one gathered entry (record, data, CRC-32) shared by every
// adder, and the sequential adder that writes entries in order straight into
// the archive writer.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "adders/input_gathering.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "util/byte_stream.h"
#include "util/progress_state.h"

namespace quobra {

inline constexpr std::size_t kAddReadBufferSize = 262144;

struct AddStats {
  std::uint64_t entries_written = 0;
  std::uint64_t bytes = 0;
  std::uint64_t media_filtered = 0;
  std::uint64_t recompressed = 0;
  std::uint32_t skipped = 0;
};

struct EntryOutcome {
  std::string progress_line;  // empty when quiet and for skipped files
  std::uint64_t size = 0;
  bool media_filtered = false;
  bool recompressed = false;
  bool skipped = false;
};

struct EncodeFlags {
  bool media_enabled = false;
  bool recompression_enabled = false;
};

// Writes the entry's encoding to out. A file that cannot be opened or sized
// is skipped with a warning and nothing written. buffer is the caller's
// 262,144-byte read buffer. The file's bytes are told to `progress` as they
// are handed to out (a filtered file's when it is whole): at once into
// BYTES_DONE for an out that compresses them, as marks for a spool.
std::expected<EntryOutcome, CommandError> encode_entry(ByteWriter& out, const AddEntry& entry,
                                                       const JobOptions& options, EncodeFlags flags,
                                                       std::span<std::uint8_t> buffer,
                                                       InputProgress& progress = input_done_at_once());

void add_outcome(AddStats& stats, const EntryOutcome& outcome);

// Encodes entries[order[i]] in order into out, printing each progress line.
std::expected<void, CommandError> add_entries_sequential(ByteWriter& out, const std::vector<AddEntry>& entries,
                                                         const std::vector<std::size_t>& order,
                                                         const JobOptions& options, EncodeFlags flags,
                                                         AddStats& stats);

}  // namespace quobra
