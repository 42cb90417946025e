#include "parallel_read/parallel_reading.h"

#include <algorithm>
#include <utility>

#include "parallel_read/block_read_ahead.h"
#include "split/volume_reader.h"
#include "util/usable_cores.h"

namespace quobra {

std::size_t reading_threads(const JobOptions& options) {
  if (options.threads > 0) return static_cast<std::size_t>(std::min<std::uint64_t>(options.threads, 256));
  return usable_cores();
}

void read_blocks_ahead(ArchiveReader& reader, const JobOptions& options) {
  const std::size_t threads = reading_threads(options);
  if (threads < 2 || reader.engine != PayloadEngine::Blocks || !reader.block_reader) return;
  VolumeReader* volumes = reader.volumes;
  ReadProgress* shown = &reader.progress;
  reader.block_reader->decode_blocks_with([threads, volumes, shown](std::unique_ptr<ByteReader> input) -> std::unique_ptr<BlockStream> {
    // BYTES_DONE follows the archive bytes whose content the job was handed,
    // not the feeder that runs up to a few blocks ahead of it.
    ReadAheadProgress progress;
    if (volumes) {
      progress.position = [volumes] { return volumes->bytes_read(); };
      progress.reached = [shown](std::uint64_t position) { shown->reached(position); };
    }
    if (auto ahead = start_block_read_ahead(input, threads, std::move(progress))) return ahead;
    // No threads to be had: the same blocks, read one after the other.
    auto sequential = BlockReader::create(std::move(input), PayloadEngine::Blocks);
    return sequential ? std::unique_ptr<BlockStream>(std::move(*sequential)) : nullptr;
  });
}

std::unique_ptr<TakenRecompEntry> take_recomp_entry(ArchiveReader& reader, const EntryRecord&) {
  auto taken = std::make_unique<TakenRecompEntry>(reader.payload());
  // Charged with the container's bytes as they are read: what does not fit
  // within the budget stays in the frames and is rebuilt in place.
  if (auto lease = recomp_budget().acquire(0)) taken->lease = std::move(*lease);
  taken->captured = capture_recomp_frames(taken->frames, taken->lease);
  if (taken->captured.complete) taken->stored_crc = read_stored_crc(reader);
  return taken;
}

}  // namespace quobra
