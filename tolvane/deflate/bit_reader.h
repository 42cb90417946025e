#pragma once
// LSB-first bit reader over one byte slice, as Deflate packs its bits. It
// keeps an exact bit position, so byte positions (stored blocks, the end of a
// block) need no hand-back of loaded-ahead bytes. The slice must outlive it.

#include <cstdint>
#include <cstring>
#include <span>

namespace tolvane {

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> input) : data_(input.data()), size_(input.size()) {}

  std::uint64_t bit_position() const { return bit_pos_; }
  void set_bit_position(std::uint64_t pos) { bit_pos_ = pos; }
  std::uint64_t total_bits() const { return static_cast<std::uint64_t>(size_) * 8; }
  bool has_bits(std::uint64_t n) const { return bit_pos_ + n <= total_bits(); }
  // Bytes touched so far, a partly used last byte included.
  std::uint64_t bytes_touched() const { return (bit_pos_ + 7) / 8; }

  // At least 56 bits from the current position; bits past the input are 0.
  std::uint64_t peek() const {
    std::size_t byte = static_cast<std::size_t>(bit_pos_ >> 3);
    std::uint64_t word = 0;
    if (byte + 8 <= size_) {
      std::memcpy(&word, data_ + byte, 8);  // little-endian host (x86-64)
    } else {
      for (std::size_t i = 0; byte + i < size_ && i < 8; ++i) word |= std::uint64_t{data_[byte + i]} << (8 * i);
    }
    return word >> (bit_pos_ & 7);
  }
  void skip(unsigned n) { bit_pos_ += n; }

  // The whole bytes after the current (byte-aligned) position.
  std::span<const std::uint8_t> bytes_from_here() const {
    std::size_t byte = static_cast<std::size_t>(bit_pos_ >> 3);
    return {data_ + byte, size_ - byte};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t bit_pos_ = 0;
};

}  // namespace tolvane
