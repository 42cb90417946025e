#include "parallel_read/parallel_block_writer.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/block_format.h"
#include "parallel_read/rebuild_workers.h"
#include "parallel_read/spilling_pipe.h"
#include "util/progress_state.h"
#include "workers/spool.h"

namespace quobra {

namespace {

// What the writing thread hands a worker at a time.
constexpr std::size_t kPieceSize = 262144;

}  // namespace

struct ParallelBlockWriter::PendingBlock {
  PendingBlock(std::string input_path, std::string output_path, std::uint64_t memory_limit)
      : input(std::move(input_path), memory_limit),
        spool(std::make_unique<Spool>(std::move(output_path), memory_limit)) {}

  SpillingPipe input;
  std::unique_ptr<Spool> spool;
  std::unique_ptr<BlockEncoder> encoder;  // over *spool; the worker's once handed over
  MemoryBudget::Lease lease;
  std::vector<std::uint8_t> staged;       // the writing thread's bytes not yet in the pipe
  std::uint64_t handed = 0;               // what the writing thread gave it

  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;
  std::optional<IoError> failure;

  void end(std::optional<IoError> result) {
    std::lock_guard lock(mutex);
    failure = std::move(result);
    ended = true;
    ended_changed.notify_all();
  }
  bool has_ended() {
    std::lock_guard lock(mutex);
    return ended;
  }
  std::optional<IoError> wait() {
    std::unique_lock lock(mutex);
    ended_changed.wait(lock, [&] { return ended; });
    return failure;
  }
};

namespace {

// The worker's part: codes the block's input until its end mark, then ends
// the block in the Spool. A coder that fails closes the pipe, so the writing
// thread stops feeding it and meets the failure. A cancel is seen between
// pieces, so it never waits for a whole block.
std::optional<IoError> code_block(SpillingPipe& input, BlockEncoder& encoder) {
  std::vector<std::uint8_t> piece(kPieceSize);
  for (;;) {
    if (CANCEL_REQUESTED.load()) return IoError::cancelled();
    auto got = input.read(piece);
    if (!got) return got.error();
    if (*got == 0) break;
    if (auto put = encoder.write_all(std::span(piece).first(*got)); !put) return put.error();
  }
  if (auto done = encoder.finish_block(); !done) return done.error();
  return std::nullopt;
}

}  // namespace

std::unique_ptr<ParallelBlockWriter> ParallelBlockWriter::start(ByteWriter& output, std::size_t workers,
                                                                std::string archive_path, std::uint64_t spool_limit) {
  workers = std::max<std::size_t>(workers, 1);
  if (spool_limit == 0) spool_limit = worker_spool_limit(workers);
  std::unique_ptr<ParallelBlockWriter> writer(
      new ParallelBlockWriter(output, workers, std::move(archive_path), spool_limit));
  writer->threads_ = RebuildWorkers::start(writer->workers_);
  if (!writer->threads_) return nullptr;
  return writer;
}

ParallelBlockWriter::ParallelBlockWriter(ByteWriter& output, std::size_t workers, std::string archive_path,
                                         std::uint64_t spool_limit)
    : output_(output),
      workers_(workers),
      archive_path_(std::move(archive_path)),
      spool_limit_(spool_limit),
      coders_(worker_memory_budget().capacity()) {}

ParallelBlockWriter::~ParallelBlockWriter() {
  // Workers waiting on a pipe are released, then joined, before any block
  // (and with it its coder, its Spool and its part file) goes.
  for (auto& block : in_flight_) block->input.close();
  threads_.reset();
}

IoResult<void> ParallelBlockWriter::end_current_input() {
  if (!current_) return {};
  std::shared_ptr<PendingBlock> block = std::move(current_);
  current_.reset();
  if (auto put = feed(*block); !put) return put;
  block->staged = {};
  block->input.finish();
  return {};
}

IoResult<void> ParallelBlockWriter::feed(PendingBlock& block) {
  auto put = block.input.write(block.staged);
  block.staged.clear();
  if (put) return {};
  failed_ = true;
  // Only a coder that failed closes its pipe, just before it ends: its own
  // failure is the one to tell.
  if (block.input.closed()) return io_fail(block.wait().value_or(put.error()));
  return put;
}

IoResult<void> ParallelBlockWriter::append_front() {
  std::shared_ptr<PendingBlock> block = in_flight_.front();
  if (auto failure = block->wait()) {
    failed_ = true;
    return io_fail(*failure);
  }
  in_flight_.pop_front();
  auto content = Spool::finish(std::move(block->spool));
  if (!content) {
    failed_ = true;
    return io_fail(content.error());
  }
  if (auto copied = copy_spool_content(std::move(*content), output_); !copied) {
    failed_ = true;
    return copied;
  }
  appended_input_ += block->handed;
  if (observer_) observer_(appended_input_);
  return {};
}

IoResult<void> ParallelBlockWriter::append_finished(bool room) {
  while (!in_flight_.empty()) {
    const bool must_wait = room && in_flight_.size() >= workers_;
    if (!must_wait && !in_flight_.front()->has_ended()) break;
    if (auto appended = append_front(); !appended) return appended;
  }
  return {};
}

IoResult<void> ParallelBlockWriter::start_block(CodecSpec spec, std::uint32_t workers) {
  if (failed_) return io_fail(IoError::other("block writer failed"));
  if (auto ended = end_current_input(); !ended) return ended;
  if (auto appended = append_finished(true); !appended) return appended;

  // Part files 2n and 2n + 1: block n's input and output beyond memory.
  auto block = std::make_shared<PendingBlock>(part_file_name(archive_path_, 2 * blocks_started_ + 1),
                                              part_file_name(archive_path_, 2 * blocks_started_), spool_limit_);
  ++blocks_started_;
  // Blocks started earlier have all their input, so this wait always ends.
  block->lease = coders_.acquire(block_encoder_memory(spec) + 2 * spool_limit_);
  block->encoder = std::make_unique<BlockEncoder>(*block->spool);
  if (auto started = block->encoder->start_block(spec, workers); !started) {
    failed_ = true;
    return started;
  }
  block->staged.reserve(kPieceSize);
  in_flight_.push_back(block);
  current_ = block;
  threads_->submit([block] {
    std::optional<IoError> failure = code_block(block->input, *block->encoder);
    // The coder's memory goes back before the block waits its turn.
    block->encoder.reset();
    block->lease.release();
    if (failure) block->input.close();
    block->end(std::move(failure));
  });
  return {};
}

IoResult<void> ParallelBlockWriter::write_all(std::span<const std::uint8_t> data) {
  if (failed_) return io_fail(IoError::other("block writer failed"));
  if (!current_) return io_fail(IoError::other("no block started"));
  PendingBlock& block = *current_;
  block.handed += data.size();
  while (!data.empty()) {
    const std::size_t n = std::min(data.size(), kPieceSize - block.staged.size());
    block.staged.insert(block.staged.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    data = data.subspan(n);
    if (block.staged.size() < kPieceSize) break;
    if (auto put = feed(block); !put) return put;
  }
  return {};
}

IoResult<void> ParallelBlockWriter::finish_block_stream() {
  if (failed_) return io_fail(IoError::other("block writer failed"));
  if (auto ended = end_current_input(); !ended) return ended;
  while (!in_flight_.empty()) {
    if (auto appended = append_front(); !appended) return appended;
  }
  const std::uint8_t end = kBlockEnd;
  return output_.write_all({&end, 1});
}

}  // namespace quobra
