/*
 * Puts one of three payload engines in front of an archive sink. write_all() sends data straight
 * to the sink, through the Zstandard compressor or into the block writer, and handed_ counts what
 * was given. What a coder still holds is set against that count for the observer, or taken off
 * BYTES_DONE when there is none. finish() comes last, as it ends the coded stream before the sink.
 */
#include "qob_archive/archive_writer.h"

#include <algorithm>

#include "util/progress_state.h"

namespace quobra {

ArchiveWriter::ArchiveWriter(std::unique_ptr<ArchiveSink> sink, PayloadEngine engine)
    : sink_(std::move(sink)), engine_(engine) {}

// The coders go while the sink and coded_observer_ still exist; by member order the observer would
// be destroyed before zstd_, whose callback uses it.
ArchiveWriter::~ArchiveWriter() {
  blocks_.reset();
  zstd_.reset();
}

void ArchiveWriter::publish_backlog(ZstdCompressor::Backlog backlog) {
  if (coded_observer_) {
    // The minimum keeps the unsigned difference from wrapping: 100 handed and 30 held reports 70,
    // while 100 handed and 120 held reports 0.
    coded_observer_(handed_ - std::min(handed_, backlog.input));
  } else if (backlog.input > withheld_input_) {
    // Only the amount withhold_progress() returns is booked, so the branch below gives back no
    // more than was taken.
    withheld_input_ += withhold_progress(BYTES_DONE, backlog.input - withheld_input_);
  } else if (backlog.input < withheld_input_) {
    BYTES_DONE.fetch_add(withheld_input_ - backlog.input, std::memory_order_relaxed);
    withheld_input_ = backlog.input;
  }
  // The counters are unsigned, so a shrinking backlog needs its own branch: from 500 to 200
  // subtracts 300.
  if (backlog.output > shown_output_) BYTES_WRITTEN.fetch_add(backlog.output - shown_output_, std::memory_order_relaxed);
  else BYTES_WRITTEN.fetch_sub(shown_output_ - backlog.output, std::memory_order_relaxed);
  shown_output_ = backlog.output;
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::stored(std::unique_ptr<ArchiveSink> sink) {
  return std::unique_ptr<ArchiveWriter>(new ArchiveWriter(std::move(sink), PayloadEngine::Stored));
}

IoResult<std::unique_ptr<ArchiveWriter>> ArchiveWriter::zstd_stream(std::unique_ptr<ArchiveSink> sink,
                                                                    std::int32_t level) {
  auto c = ZstdCompressor::create(level);
  if (!c) return io_fail(c.error());
  std::unique_ptr<ArchiveWriter> writer(new ArchiveWriter(std::move(sink), PayloadEngine::ZstdStream));
  writer->zstd_ = std::move(*c);
  // The raw pointer stays valid because the writer lives on the heap, cannot be copied and owns
  // the compressor that calls back.
  writer->zstd_->observe_backlog([w = writer.get()](ZstdCompressor::Backlog backlog) { w->publish_backlog(backlog); });
  return writer;
}

std::unique_ptr<ArchiveWriter> ArchiveWriter::blocks(std::unique_ptr<ArchiveSink> sink,
                                                     const BlockStreamMaker& make) {
  std::unique_ptr<ArchiveWriter> writer(new ArchiveWriter(std::move(sink), PayloadEngine::Blocks));
  if (make) writer->blocks_ = make(*writer->sink_);
  if (!writer->blocks_) writer->blocks_ = std::make_unique<BlockEncoder>(*writer->sink_);
  return writer;
}

void ArchiveWriter::observe_coded(std::function<void(std::uint64_t coded)> observer) {
  coded_observer_ = std::move(observer);
  if (blocks_) blocks_->observe_coded(coded_observer_);
}

IoResult<void> ArchiveWriter::write_all(std::span<const std::uint8_t> data) {
  switch (engine_) {
    case PayloadEngine::Stored: {
      auto put = sink_->write_all(data);
      if (put) handed_ += data.size();
      if (put && coded_observer_) coded_observer_(handed_);
      return put;
    }
    case PayloadEngine::ZstdStream:
      if (zstd_finished_) return io_fail(IoError::other("encoder is finished"));
      // Counted first: the backlog the coder reports while it takes these
      // bytes is part of them.
      handed_ += data.size();
      return zstd_->write(data, *sink_);
    case PayloadEngine::Blocks: break;
  }
  // Counted first: the block writer reports what it has coded of them.
  handed_ += data.size();
  return blocks_->write_all(data);
}

IoResult<void> ArchiveWriter::set_zstd_workers(std::uint32_t workers) {
  if (!zstd_) return io_fail(IoError::other("not a Zstandard stream"));
  return zstd_->set_workers(workers);
}

IoResult<void> ArchiveWriter::start_block(CodecSpec spec, std::uint32_t workers) {
  if (!blocks_) return io_fail(IoError::other("not a block stream"));
  return blocks_->start_block(spec, workers);
}

IoResult<std::unique_ptr<VolumeWriter>> ArchiveWriter::finish(std::unique_ptr<ArchiveWriter> writer) {
  if (writer->engine_ == PayloadEngine::ZstdStream) {
    if (auto done = writer->zstd_->finish(*writer->sink_); !done) return io_fail(done.error());
    writer->zstd_finished_ = true;
  } else if (writer->engine_ == PayloadEngine::Blocks) {
    if (auto done = writer->blocks_->finish_block_stream(); !done) return io_fail(done.error());
  }
  // Nothing is held back once the stream has ended, so the observer's last count is the full
  // total.
  if (writer->coded_observer_) writer->coded_observer_(writer->handed_);
  return writer->sink_->finish();
}

}  // namespace quobra
