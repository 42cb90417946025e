#pragma once
// Writes DeflateTokenBlocks back into Deflate bits. It chooses nothing: codes
// come from the block's own header or the static code, so the output equals
// the analysed stream whenever the block data does. Block data outside the
// limits of RFC 1951 (only damaged reconstruction data makes it) is an
// internal failure of the engine call.

#include <cstdint>
#include <span>
#include <vector>

#include "tolvane/deflate/deflate_format.h"

namespace tolvane {

class DeflateWriter {
 public:
  DeflateWriter() = default;
  DeflateWriter(const DeflateWriter&) = delete;
  DeflateWriter& operator=(const DeflateWriter&) = delete;

  void write_block(const DeflateTokenBlock& block);
  // Moves every complete byte of the bit buffer to the output.
  void flush_whole_bytes();
  // Zero bits up to a byte boundary, then flush_whole_bytes.
  void pad_to_byte();

  std::vector<std::uint8_t>& output() { return out_; }
  unsigned pending_bits() const { return count_; }

  void put_bits(std::uint32_t value, unsigned n) {
    buffer_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += n;
    if (count_ > 32) {
      std::uint32_t low = static_cast<std::uint32_t>(buffer_);
      out_.push_back(static_cast<std::uint8_t>(low));
      out_.push_back(static_cast<std::uint8_t>(low >> 8));
      out_.push_back(static_cast<std::uint8_t>(low >> 16));
      out_.push_back(static_cast<std::uint8_t>(low >> 24));
      buffer_ >>= 32;
      count_ -= 32;
    }
  }

 private:
  void write_raw_bytes(std::span<const std::uint8_t> bytes);

  std::vector<std::uint8_t> out_;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

}  // namespace tolvane
