#pragma once
// How a reading command spends its threads: with -mt<N> (all cores when not
// given) an engine-2 archive's blocks are decoded up to N at once, and
// Deflate rebuilds run on N worker threads beside the reading thread. One
// thread (-mt1) reads exactly as the sequential reader always did.

#include <cstddef>
#include <expected>
#include <memory>

#include "job/job_options.h"
#include "media/filter_frame_reader.h"
#include "parallel_read/captured_recomp.h"
#include "qob_archive/archive_reader.h"
#include "recomp/recomp_budget.h"

namespace quobra {

// The job's thread count: its -mt value, or the number of cores.
std::size_t reading_threads(const JobOptions& options);

// Puts the block read-ahead under an opened engine-2 reader when the job has
// two or more threads; otherwise, or when the threads cannot be started, the
// reader stays sequential. Call before anything is read from the payload.
void read_blocks_ahead(ArchiveReader& reader, const JobOptions& options);

// A rebuildable entry's data and stored CRC-32 taken off the reader, under
// a lease on the recompression budget that grows with the bytes taken and
// that its rebuild keeps until done. When the frames are more than the
// budget can hold, `whole()` is false: the rest is still in `frames`, and
// the entry is rebuilt in place on the reading thread (rebuild_captured_entry
// with &frames, then read_stored_crc), setting its large plain texts aside
// in a temporary file when they do not fit either.
struct TakenRecompEntry {
  explicit TakenRecompEntry(ByteReader& payload) : frames(payload) {}
  bool whole() const { return captured.complete || captured.failure.has_value(); }

  RecompBudget::Lease lease;  // before `captured`, which points to it
  FilterFrameReader frames;
  CapturedRecomp captured;
  // Read after complete frames; when reading it failed, that error is the
  // entry's once its rebuild succeeded, as when decoding in place.
  std::expected<std::uint32_t, CommandError> stored_crc = 0;
};

std::unique_ptr<TakenRecompEntry> take_recomp_entry(ArchiveReader& reader, const EntryRecord& record);

}  // namespace quobra
