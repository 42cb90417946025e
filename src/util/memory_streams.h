#pragma once
// Byte streams over memory: a reader of a borrowed span, a writer that
// appends to a vector and one that keeps nothing. Tests and fuzz targets use
// the first two to feed readers and catch writers' output; that writer can
// fail once a size is passed, and the reader can hand out short pieces, so
// callers must cope with both.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "util/byte_stream.h"

namespace quobra {

// Reads the span from its start; the bytes must outlive the reader. At most
// `piece` bytes come back from one read.
class SpanReader final : public ByteReader {
 public:
  explicit SpanReader(std::span<const std::uint8_t> bytes, std::size_t piece = SIZE_MAX)
      : bytes_(bytes), piece_(piece == 0 ? 1 : piece) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min({out.size(), bytes_.size() - position_, piece_});
    if (n != 0) std::memcpy(out.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t position() const { return position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

// Appends everything written to `bytes`; with fail_beyond(n), a write that
// would take it past n bytes fails as a full disk would.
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

// Takes every byte and keeps none: the sink of a step whose output nobody
// reads (a check that only wants the CRC-32 a decoder computes on the way).
class DiscardingWriter final : public ByteWriter {
 public:
  IoResult<void> write_all(std::span<const std::uint8_t>) override { return {}; }
};

}  // namespace quobra
