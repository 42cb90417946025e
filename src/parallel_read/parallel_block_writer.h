#pragma once
// An engine-2 block stream whose blocks are coded on worker threads, for the
// delete command's rewrite. One writing thread starts the blocks and feeds
// them in stream order. A block's header and coder are set up on that thread,
// so a coder that cannot start fails there as it does in place; a worker then
// codes what the writing thread hands it into a Spool. A block's input and
// its output are each held in memory up to a limit and beyond it in a part
// file beside the archive, so the writing thread never waits for a coder: it
// goes on to the next block while this one is still being coded, and the
// blocks are coded at once. Finished blocks are appended to the output
// strictly in the order they were started, so the stream's bytes are those
// of one BlockEncoder coding the blocks one after the other, whatever the
// timing.
//
// At most `workers` blocks are in flight (started and not yet appended).
// Their coders and the memory of their input and output lease from a budget
// of the writer's own, as large as the worker budget, in the order the
// blocks were started, and give it back when a coder ends: a block waits
// only for blocks started before it, which need nothing more from the
// writing thread, so the blocks read ahead under the reader (which lease
// from the worker budget) can never wait on the writer or the writer on
// them. The part files hold at most the input and output of the blocks in
// flight.
//
// The first failure in block order decides; the writer is not used after
// one. Borrows `output`, which must outlive it; dropping it unfinished stops
// and joins the workers and removes every part file.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/block_writer.h"
#include "workers/memory_budget.h"

namespace quobra {

class RebuildWorkers;

class ParallelBlockWriter final : public BlockStreamWriter {
 public:
  // Null when the worker threads cannot be started. Part files are named by
  // part_file_name(archive_path, block number); a block's Spool holds up to
  // `spool_limit` bytes in memory (0: worker_spool_limit of the workers).
  static std::unique_ptr<ParallelBlockWriter> start(ByteWriter& output, std::size_t workers,
                                                    std::string archive_path, std::uint64_t spool_limit = 0);
  ~ParallelBlockWriter() override;
  ParallelBlockWriter(const ParallelBlockWriter&) = delete;
  ParallelBlockWriter& operator=(const ParallelBlockWriter&) = delete;

  // Ends the current block's input, appends the blocks finished in order,
  // and starts a block as BlockEncoder::start_block does.
  IoResult<void> start_block(CodecSpec spec, std::uint32_t workers = 0) override;
  // Feeds the current block; without one: "no block started".
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  // Waits for every block, appends them, then the 0x00 end byte.
  IoResult<void> finish_block_stream() override;
  // Coded here means in the output: a block's bytes count once it is
  // appended.
  void observe_coded(std::function<void(std::uint64_t coded)> observer) override { observer_ = std::move(observer); }

 private:
  struct PendingBlock;
  ParallelBlockWriter(ByteWriter& output, std::size_t workers, std::string archive_path, std::uint64_t spool_limit);
  IoResult<void> end_current_input();
  // Hands the block's staged bytes to its pipe.
  IoResult<void> feed(PendingBlock& block);
  // Appends the finished blocks at the front; with `room`, first waits until
  // fewer than the worker count are in flight.
  IoResult<void> append_finished(bool room);
  IoResult<void> append_front();

  ByteWriter& output_;
  const std::size_t workers_;
  const std::string archive_path_;
  const std::uint64_t spool_limit_;
  MemoryBudget coders_;
  std::uint64_t blocks_started_ = 0;
  std::deque<std::shared_ptr<PendingBlock>> in_flight_;  // in stream order
  std::shared_ptr<PendingBlock> current_;                // being fed; also in in_flight_
  bool failed_ = false;
  std::function<void(std::uint64_t)> observer_;
  std::uint64_t appended_input_ = 0;  // the input of the blocks appended
  std::unique_ptr<RebuildWorkers> threads_;  // joined by the destructor before the blocks go
};

}  // namespace quobra
