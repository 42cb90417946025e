#pragma once
// The engine writer over the archive sink: Stored passes bytes on,
// ZstdStream compresses them into one Zstandard stream, Blocks writes a block
// stream.
// Owns the sink; dropping an unfinished writer drops the sink and with it the
// temporary volume parts. One thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/block_format.h"
#include "engine/block_writer.h"
#include "engine/compressor.h"
#include "split/archive_sink.h"

namespace quobra {

class ArchiveWriter : public ByteWriter {
 public:
  static std::unique_ptr<ArchiveWriter> stored(std::unique_ptr<ArchiveSink> sink);
  // ZstdStream at the level; the caller applies workers with set_zstd_workers().
  static IoResult<std::unique_ptr<ArchiveWriter>> zstd_stream(std::unique_ptr<ArchiveSink> sink, std::int32_t level);
  // Blocks. `make`, when given, builds the block stream writer over the
  // sink (which outlives it) in place of a BlockEncoder; null from it means
  // a BlockEncoder after all.
  using BlockStreamMaker = std::function<std::unique_ptr<BlockStreamWriter>(ByteWriter& sink)>;
  static std::unique_ptr<ArchiveWriter> blocks(std::unique_ptr<ArchiveSink> sink, const BlockStreamMaker& make = {});
  ~ArchiveWriter() override;
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  // ZstdStream: the library's worker threads.
  IoResult<void> set_zstd_workers(std::uint32_t workers);
  // Blocks: a new block.
  IoResult<void> start_block(CodecSpec spec, std::uint32_t workers = 0);

  // The observer hears, on the writing thread, how many of the bytes handed
  // to write_all so far have been coded (a Zstandard stream's workers or a
  // block's coders may hold the rest); the count only grows. An owner that
  // observes counts the progress itself: BYTES_DONE is then left alone.
  void observe_coded(std::function<void(std::uint64_t coded)> observer);
  // The bytes handed to write_all so far.
  std::uint64_t handed() const { return handed_; }

  // Ends the coded stream, finishes the sink and hands back the volume writer.
  static IoResult<std::unique_ptr<VolumeWriter>> finish(std::unique_ptr<ArchiveWriter> writer);

 private:
  explicit ArchiveWriter(std::unique_ptr<ArchiveSink> sink, PayloadEngine engine);
  std::unique_ptr<ArchiveSink> sink_;
  PayloadEngine engine_;
  // ZstdStream with workers: the progress counters leave out what the
  // library's workers still hold, so the ratio and the time left are those
  // of the data compressed so far.
  void publish_backlog(ZstdCompressor::Backlog backlog);

  std::unique_ptr<ZstdCompressor> zstd_;
  bool zstd_finished_ = false;
  std::uint64_t withheld_input_ = 0;  // taken off BYTES_DONE
  std::uint64_t shown_output_ = 0;    // added to BYTES_WRITTEN ahead of the sink
  std::function<void(std::uint64_t)> coded_observer_;
  std::uint64_t handed_ = 0;  // to write_all
  std::unique_ptr<BlockStreamWriter> blocks_;
};

}  // namespace quobra
