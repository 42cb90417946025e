#pragma once
// A bounded first-in first-out pipe of byte chunks from one producing thread
// to one consuming thread, ended by an end mark or by a failure that comes
// after every byte pushed before it. The producer waits while the bytes held
// reach the capacity (a single chunk always fits an empty pipe); the
// consumer waits while it is empty. close() releases both sides for good.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "util/byte_stream.h"

namespace quobra {

class ChunkQueue final : public ByteReader {
 public:
  explicit ChunkQueue(std::uint64_t capacity) : capacity_(capacity) {}
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  // Producer: a buffer of `size` bytes to fill, recycled from the chunks the
  // consumer is done with when there is one (their contents are stale).
  std::vector<std::uint8_t> spare(std::size_t size);
  // Producer: hands over the first `used` bytes of `chunk`; false once the
  // pipe was closed (nobody will read any more). `mark` travels with the
  // chunk (a position of the work behind it, for progress).
  bool push(std::vector<std::uint8_t> chunk, std::size_t used, std::uint64_t mark = 0);
  // Producer: no more bytes; with an error, the consumer gets it after the
  // bytes pushed so far.
  void finish(std::optional<IoError> error = std::nullopt);

  // Consumer: up to out.size() bytes, 0 at the end mark, or the failure.
  // After close(): an Other error "read ahead stopped".
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

  void close();

  // Consumer: the mark of the chunk the last read took bytes from (0 before).
  std::uint64_t last_mark() const { return current_.mark; }

 private:
  const std::uint64_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::size_t used = 0;
    std::uint64_t mark = 0;
  };
  std::deque<Chunk> chunks_;
  std::vector<std::vector<std::uint8_t>> spares_;
  std::uint64_t held_ = 0;
  bool finished_ = false;
  bool closed_ = false;
  std::optional<IoError> failure_;
  // The consumer's current chunk, outside the lock.
  Chunk current_;
  std::size_t current_pos_ = 0;
};

}  // namespace quobra
