#pragma once
// A first-in first-out pipe of bytes from one producing thread to one
// consuming thread that never makes the producer wait for the consumer: up
// to `memory_limit` bytes are held in memory, and what comes while they are
// held goes to a spill file, created on demand and read back in order. So a
// fast producer can go on to other work while a slow consumer catches up,
// at the cost of disk space rather than memory. The spill file is nameless
// where the file system allows it, else a fresh tagged file of the given
// stem, removed when the pipe is dropped. finish() ends the stream; close()
// releases the consumer for good (its reads fail) and makes later writes
// fail.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/byte_stream.h"
#include "util/file_io.h"

namespace quobra {

class SpillingPipe final : public ByteReader {
 public:
  SpillingPipe(std::string spill_path, std::uint64_t memory_limit);
  ~SpillingPipe() override;
  SpillingPipe(const SpillingPipe&) = delete;
  SpillingPipe& operator=(const SpillingPipe&) = delete;

  // Producer: appends all of data ("Cannot write '{}': {}" when the spill
  // file cannot be created or written; an Other error once closed).
  IoResult<void> write(std::span<const std::uint8_t> data);
  // Producer: no more bytes.
  void finish();

  // Consumer: up to out.size() bytes, 0 at the end; after close(), an Other
  // error "pipe closed".
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

  void close();
  bool closed() const;

 private:
  struct Piece {
    std::vector<std::uint8_t> bytes;  // empty: `length` bytes of the spill file, in order
    std::uint64_t length = 0;
  };
  IoResult<void> spill(std::span<const std::uint8_t> data);

  std::string spill_path_;  // producer's: the stem, then the named spill file
  const std::uint64_t memory_limit_;
  bool spill_named_ = false;  // producer's: the spill file is under spill_path_
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> pieces_;
  std::uint64_t in_memory_ = 0;
  bool finished_ = false;
  bool closed_ = false;
  // The spill file: written by the producer at its end, read by the
  // consumer at `read_offset_` through its own descriptor; it only grows
  // while the pipe lives.
  FileHandle file_;
  FileHandle read_file_;
  std::uint64_t write_offset_ = 0;
  std::uint64_t read_offset_ = 0;
  // The consumer's piece being read, outside the lock.
  Piece current_;
  std::uint64_t current_pos_ = 0;
};

}  // namespace quobra
