#pragma once
// The output of one worker among several whose outputs go to one writer in
// a fixed order. The worker writes into a Spool of its own until the writer
// is given to it (every output before its own is in the writer); from then
// on the worker empties its Spool into the writer itself and writes straight
// through. A worker that ends before that leaves its Spool to the thread
// that owns the writer, which appends it. So a large input reaches the
// writer's coder as it is read, and the input counted while it waits in the
// Spool counts once it is in the writer (the Spool's marks), as when the
// owner appends it.
//
// Threads: the worker writes, tells its input and ends; the owner gives the
// writer, waits for the end and takes the Spool. The writer is used by one
// thread at a time: by the owner until it gives it, then by the worker until
// it has ended. The relay and the writer must outlive the worker's use.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>

#include "job/command_error.h"
#include "util/byte_stream.h"
#include "util/progress_state.h"
#include "workers/spool.h"

namespace quobra {

class SpoolRelay final : public ByteWriter, public InputProgress {
 public:
  SpoolRelay(ByteWriter& writer, std::string spill_path, std::uint64_t memory_limit);
  SpoolRelay(const SpoolRelay&) = delete;
  SpoolRelay& operator=(const SpoolRelay&) = delete;

  // Worker: into the Spool, or, once the writer is given, into the writer
  // (the Spool first). A failure to empty the Spool fails the write; its
  // error is kept as spool_error().
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  // Worker: input bytes handed on with the last write; done at once when
  // that write went to the writer, else at its place in the Spool.
  void handed_on(std::uint64_t bytes) override;
  // Worker, once its output is complete (`complete`: false after a failure):
  // with the writer given, what is still spooled goes to it now. The error
  // is that of emptying the Spool.
  std::expected<void, CommandError> finish_output(bool complete);
  // Worker, last: wakes the owner waiting in wait_ended().
  void end();
  // Why emptying the Spool failed, when it did.
  const std::optional<CommandError>& spool_error() const { return spool_error_; }

  // Owner: hands the writer over, unless the worker has finished its output
  // already (false: the Spool is the owner's to append once the worker has
  // ended).
  bool give_writer();
  // Owner: returns once the worker has called end().
  void wait_ended();
  // Owner, after wait_ended() when give_writer() was false.
  std::unique_ptr<Spool> take_spool() { return std::move(spool_); }

 private:
  enum class Stage : std::uint8_t {
    Spooling,  // the worker writes into the Spool
    Given,     // the writer is the worker's; it empties the Spool, then writes through
    Left,      // the worker finished before the writer came: the Spool is the owner's
  };
  IoResult<void> empty_spool();

  ByteWriter& writer_;
  std::unique_ptr<Spool> spool_;
  std::atomic<Stage> stage_{Stage::Spooling};
  bool direct_ = false;  // the worker's view: its writes go to the writer
  std::optional<CommandError> spool_error_;
  std::binary_semaphore ended_{0};
};

}  // namespace quobra
