/*
 * Passes chunks of bytes from a thread that pushes to one that reads, holding the pusher back
 * while too much is queued. Emptied buffers return through spare() to be filled again. One mutex
 * guards the queue, and one condition variable wakes both sides. finish() lets the reader drain
 * what is queued, while close() drops it and stops both sides.
 */
#include "parallel_read/chunk_queue.h"

#include <algorithm>
#include <cstring>

namespace quobra {

namespace {
// Buffers kept for reuse, so that a steady flow allocates nothing.
constexpr std::size_t kMaxSpares = 4;
}  // namespace

std::vector<std::uint8_t> ChunkQueue::spare(std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    while (!spares_.empty()) {
      std::vector<std::uint8_t> bytes = std::move(spares_.back());
      spares_.pop_back();
      // A spare of another size is dropped here, so the list adapts when the chunk size changes.
      if (bytes.size() == size) return bytes;
    }
  }
  return std::vector<std::uint8_t>(size);
}

bool ChunkQueue::push(std::vector<std::uint8_t> chunk, std::size_t used, std::uint64_t mark) {
  if (used == 0) return true;
  std::unique_lock lock(mutex_);
  // An oversized chunk enters once nothing is held, or it would wait for ever: with a capacity of
  // 100, 150 bytes need held_ at 0, and 40 bytes need it at 60 or less.
  changed_.wait(lock, [&] { return closed_ || held_ == 0 || held_ + used <= capacity_; });
  if (closed_) return false;
  held_ += used;
  chunks_.push_back(Chunk{std::move(chunk), used, mark});
  changed_.notify_all();
  return true;
}

void ChunkQueue::finish(std::optional<IoError> error) {
  std::lock_guard lock(mutex_);
  finished_ = true;
  failure_ = std::move(error);
  changed_.notify_all();
}

IoResult<std::size_t> ChunkQueue::read(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  // current_ is used outside the lock, so only one thread may call read().
  if (current_pos_ == current_.used) {
    std::unique_lock lock(mutex_);
    if (!current_.bytes.empty() && spares_.size() < kMaxSpares) spares_.push_back(std::move(current_.bytes));
    const std::uint64_t mark = current_.mark;  // kept until the next chunk comes
    current_ = Chunk{};
    current_.mark = mark;
    current_pos_ = 0;
    changed_.wait(lock, [&] { return closed_ || finished_ || !chunks_.empty(); });
    if (closed_) return io_fail(IoError::other("read ahead stopped"));
    if (chunks_.empty()) {
      if (failure_) return io_fail(*failure_);
      return 0;
    }
    current_ = std::move(chunks_.front());
    chunks_.pop_front();
    held_ -= current_.used;
    changed_.notify_all();
  }
  const std::size_t n = std::min(out.size(), current_.used - current_pos_);
  std::memcpy(out.data(), current_.bytes.data() + current_pos_, n);
  current_pos_ += n;
  return n;
}

void ChunkQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  chunks_.clear();
  spares_.clear();
  held_ = 0;
  changed_.notify_all();
}

}  // namespace quobra
