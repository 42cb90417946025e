#pragma once
// A Deflate-recompressed entry's frames taken into memory on the reading
// thread, so that its rebuild, the costly part, can run on another thread
// while later entries are read. Rebuilding a captured entry gives exactly
// what decoding it in place gives: the same bytes, and the same error at the
// same point, a failure of the frames included.

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "job/command_error.h"
#include "media/filter_frame_reader.h"
#include "qob_format/archive_format.h"
#include "recomp/recomp_budget.h"
#include "util/byte_stream.h"
#include "util/reserved_bytes.h"

namespace quobra {

struct CapturedRecomp {
  ReservedBytes bytes;               // the frames' content read so far
  std::optional<IoError> failure;   // reading the frames failed after `bytes`
  bool complete = false;            // the terminating frame was read
  // The lease that holds `bytes`, and later the plain bytes a rebuild in
  // place sets aside; must outlive the capture's rebuild.
  RecompBudget::Lease* lease = nullptr;
};

// Entries whose data is a Deflate-recompression container that can be
// rebuilt (kind 3, current method, no parameters). Others decode in place.
bool is_rebuildable_entry(const EntryRecord& record);

// Reads the entry's frames up to their terminator, a failure, or as far as
// `lease` grows to hold them (then neither complete nor failed: the rest is
// still in `frames`).
CapturedRecomp capture_recomp_frames(FilterFrameReader& frames, RecompBudget::Lease& lease);

// Rebuilds the entry into `destination` and returns the CRC-32 of its bytes,
// with the messages of in-place decoding. `rest` continues a capture that
// stopped at its limit (null otherwise). While `cancel` is set between
// pieces the rebuild stops with Fatal "Cancelled.".
std::expected<std::uint32_t, CommandError> rebuild_captured_entry(const CapturedRecomp& captured,
                                                                  FilterFrameReader* rest, const EntryRecord& record,
                                                                  ByteWriter& destination,
                                                                  const std::atomic<bool>& cancel);

}  // namespace quobra
