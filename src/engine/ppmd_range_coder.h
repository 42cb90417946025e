#pragma once
// The carry-less range coder of PPMd variant I: 32-bit low and range, a byte
// leaves the encoder once the top byte of the interval is settled, and a
// range that grows too small next to a byte boundary is cut at that boundary.
// The decoder mirrors every step of the encoder on (code - low).
//
// One case has no counterpart in the published coder: a range below the
// total of the distribution (which that coder would divide by zero on). Both
// sides cut the range at the next settled byte and shift until it is wide
// enough, so such streams still round-trip and nothing divides by zero.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "util/byte_stream.h"

namespace quobra {

namespace ppmd_rc {
inline constexpr std::uint32_t kTop = 1u << 24;
inline constexpr std::uint32_t kBot = 1u << 15;
inline constexpr unsigned kBinTotalBits = 14;
}  // namespace ppmd_rc

// Collects its output in a buffer the owner drains (take_output) between symbols.
class PpmdRangeEncoder {
 public:
  static constexpr std::size_t kCapacity = 32768;

  void encode(std::uint32_t start, std::uint32_t size, std::uint32_t total) {
    if (range_ < total) [[unlikely]]
      widen(total);
    range_ /= total;
    low_ += start * range_;
    range_ *= size;
    normalize();
  }
  void encode_bit_0(std::uint32_t size0) {
    range_ = (range_ >> ppmd_rc::kBinTotalBits) * size0;
    normalize();
  }
  void encode_bit_1(std::uint32_t size0) {
    range_ >>= ppmd_rc::kBinTotalBits;
    low_ += size0 * range_;
    range_ *= (1u << ppmd_rc::kBinTotalBits) - size0;
    normalize();
  }
  // The four bytes that settle the last interval.
  void flush() {
    for (int i = 0; i < 4; ++i, low_ <<= 8) put(static_cast<std::uint8_t>(low_ >> 24));
  }

  std::size_t pending() const { return used_; }
  const std::uint8_t* output() const { return buffer_; }
  void take_output() { used_ = 0; }

 private:
  void normalize() {
    using namespace ppmd_rc;
    while ((low_ ^ (low_ + range_)) < kTop || (range_ < kBot && ((range_ = (0 - low_) & (kBot - 1)), true))) {
      put(static_cast<std::uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  void widen(std::uint32_t total) {
    range_ = (0 - low_) & (ppmd_rc::kTop - 1);
    while (range_ < total) {
      put(static_cast<std::uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  void put(std::uint8_t byte) { buffer_[used_++] = byte; }

  std::uint32_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFF;
  std::size_t used_ = 0;
  // One symbol writes at most a few bytes per context it escapes from; the
  // owner drains the buffer once kCapacity is reached, so the slack suffices.
  std::uint8_t buffer_[kCapacity + 1024];
};

// Reads its input from a borrowed ByteReader, a buffer at a time. A source
// that ends yields zero bytes and sets ended(); a failing source keeps its
// error.
class PpmdRangeDecoder {
 public:
  static constexpr std::size_t kBufferSize = 32768;

  explicit PpmdRangeDecoder(ByteReader& source) : source_(source) {}

  // Reads the four start bytes. False when they are not there (see ended()
  // and error()).
  bool start() {
    code_ = 0;
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next_byte();
    return !ended_ && !failed_;
  }
  std::uint32_t code() const { return code_; }

  // The count of the next symbol in a distribution of the given total; a
  // value at or above total means the data is damaged.
  std::uint32_t threshold(std::uint32_t total) {
    if (range_ < total) [[unlikely]]
      widen(total);
    range_ /= total;
    return code_ / range_;
  }
  void decode(std::uint32_t start, std::uint32_t size) {
    start *= range_;
    low_ += start;
    code_ -= start;
    range_ *= size;
    normalize();
  }
  // Mirrors encode_bit_0/encode_bit_1; returns the bit.
  unsigned decode_bit(std::uint32_t size0) {
    range_ >>= ppmd_rc::kBinTotalBits;
    if (code_ / range_ < size0) {
      range_ *= size0;
      normalize();
      return 0;
    }
    std::uint32_t start = size0 * range_;
    low_ += start;
    code_ -= start;
    range_ *= (1u << ppmd_rc::kBinTotalBits) - size0;
    normalize();
    return 1;
  }

  bool ended() const { return ended_; }
  bool failed() const { return failed_; }
  const IoError& error() const { return error_; }
  // Bytes taken from the source and not used yet.
  bool has_unused_input() const { return pos_ < end_; }

 private:
  void normalize() {
    using namespace ppmd_rc;
    while ((low_ ^ (low_ + range_)) < kTop || (range_ < kBot && ((range_ = (0 - low_) & (kBot - 1)), true))) {
      code_ = (code_ << 8) | next_byte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  void widen(std::uint32_t total) {
    range_ = (0 - low_) & (ppmd_rc::kTop - 1);
    while (range_ < total) {
      code_ = (code_ << 8) | next_byte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  std::uint8_t next_byte() {
    if (pos_ < end_) [[likely]]
      return buffer_[pos_++];
    return refill();
  }
  std::uint8_t refill() {
    if (ended_ || failed_) return 0;
    for (;;) {
      auto got = source_.read(buffer_);
      if (!got) {
        if (got.error().kind() == IoErrorKind::Interrupted) continue;
        failed_ = true;
        error_ = got.error();
        return 0;
      }
      if (*got == 0) {
        ended_ = true;
        return 0;
      }
      pos_ = 1;
      end_ = *got;
      return buffer_[0];
    }
  }

  ByteReader& source_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFF;
  std::uint32_t code_ = 0;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  IoError error_{IoErrorKind::Other, ""};
  std::uint8_t buffer_[kBufferSize];
};

}  // namespace quobra
