/*
 * Gathers small writes into one buffer and passes them to the volume writer in larger blocks,
 * counting the bytes once they are accepted.
 */
#include "split/counted_output.h"

#include "split/volume_format.h"
#include "util/progress_state.h"

namespace quobra {

CountedOutput::CountedOutput(std::unique_ptr<VolumeWriter> volumes) : volumes_(std::move(volumes)) {
  buffer_.reserve(kVolumeBufferSize);
}

IoResult<void> CountedOutput::pass_on(std::span<const std::uint8_t> data) {
  // The writer is gone once take_volume_writer has handed it back.
  if (!volumes_) return io_fail(IoError::other("the archive file was closed too early"));
  auto put = volumes_->write_all(data);
  if (!put) return put;
  BYTES_WRITTEN.fetch_add(data.size(), std::memory_order_relaxed);
  return {};
}

IoResult<void> CountedOutput::write_all(std::span<const std::uint8_t> data) {
  // What is buffered goes out first, so the bytes keep their order.
  if (buffer_.size() + data.size() > kVolumeBufferSize) {
    if (auto flushed = flush(); !flushed) return flushed;
  }
  // A block of buffer size or more skips the buffer, which is empty by now.
  if (data.size() >= kVolumeBufferSize) return pass_on(data);
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  return {};
}

IoResult<void> CountedOutput::flush() {
  if (buffer_.empty()) return {};
  auto put = pass_on(buffer_);
  // Cleared after a failure too, so a later flush does not offer the same bytes again.
  buffer_.clear();
  return put;
}

IoResult<std::unique_ptr<VolumeWriter>> CountedOutput::take_volume_writer() {
  if (auto flushed = flush(); !flushed) return io_fail(flushed.error());
  return std::move(volumes_);
}

}  // namespace quobra
