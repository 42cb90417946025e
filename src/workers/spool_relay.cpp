/*
 * Sends a worker's output to its Spool until the stage turns to Given, then empties the Spool into
 * the writer and writes straight through. The switch happens inside the worker's own next
 * write_all() or finish_output(), never in give_writer(), so the owner does not touch the Spool
 * while the worker fills it.
 */
#include "workers/spool_relay.h"

namespace quobra {

SpoolRelay::SpoolRelay(ByteWriter& writer, std::string spill_path, std::uint64_t memory_limit)
    : writer_(writer), spool_(std::make_unique<Spool>(std::move(spill_path), memory_limit)) {}

IoResult<void> SpoolRelay::write_all(std::span<const std::uint8_t> data) {
  if (!direct_) {
    // Acquires what the owner wrote to the writer before it gave it.
    if (stage_.load(std::memory_order_acquire) != Stage::Given) return spool_->write_all(data);
    if (auto emptied = empty_spool(); !emptied) return emptied;
  }
  return writer_.write_all(data);
}

void SpoolRelay::handed_on(std::uint64_t bytes) {
  // spool_ is null once empty_spool() has consumed it, so after a failed emptying the count is
  // dropped.
  if (direct_) input_done_at_once().handed_on(bytes);
  else if (spool_) spool_->handed_on(bytes);
}

IoResult<void> SpoolRelay::empty_spool() {
  auto content = Spool::finish(std::move(spool_));
  if (!content) {
    spool_error_ = wrap_io_error(content.error(), "Write error");
  } else if (auto appended = append_spool_content(std::move(*content), writer_); !appended) {
    spool_error_ = appended.error();
  } else {
    direct_ = true;
    return {};
  }
  return io_fail(IoError::other(spool_error_->message));
}

std::expected<void, CommandError> SpoolRelay::finish_output(bool complete) {
  Stage spooling = Stage::Spooling;
  // Publishes the Spool to the owner, who appends it.
  if (stage_.compare_exchange_strong(spooling, Stage::Left, std::memory_order_acq_rel)) return {};
  if (direct_ || !complete) return {};
  if (auto emptied = empty_spool(); !emptied) return std::unexpected(*spool_error_);
  return {};
}

void SpoolRelay::end() { ended_.release(); }

bool SpoolRelay::give_writer() {
  Stage spooling = Stage::Spooling;
  return stage_.compare_exchange_strong(spooling, Stage::Given, std::memory_order_acq_rel);
}

void SpoolRelay::wait_ended() { ended_.acquire(); }

}  // namespace quobra
