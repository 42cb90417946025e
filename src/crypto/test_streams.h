#pragma once
// In-memory byte streams for the crypto tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "util/byte_stream.h"

namespace quobra::testing {

class VectorWriter final : public ByteWriter {
 public:
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    if (fail_after_ && bytes.size() + data.size() > *fail_after_) return io_fail(IoError::from_errno(ENOSPC));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {};
  }
  IoResult<void> flush() override {
    ++flushes;
    return {};
  }
  void fail_beyond(std::size_t limit) { fail_after_ = limit; }

  std::vector<std::uint8_t> bytes;
  int flushes = 0;

 private:
  std::optional<std::size_t> fail_after_;
};

// Hands out at most `step` bytes per read, so readers above it must cope with
// short reads.
class SpanReader final : public ByteReader {
 public:
  explicit SpanReader(std::span<const std::uint8_t> bytes, std::size_t step = SIZE_MAX)
      : bytes_(bytes), step_(step) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    std::size_t n = std::min({out.size(), bytes_.size() - pos_, step_});
    if (n != 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t step_;
};

}  // namespace quobra::testing
