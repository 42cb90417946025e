#include "bits/nac_bit_writer.h"

namespace quobra {

void NacBitWriter::write_small(std::uint64_t value, unsigned count) {
  if (count == 0) return;
  const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
  accumulator_ = (accumulator_ << count) | (value & mask);
  pending_ += count;
  while (pending_ >= 8) {
    pending_ -= 8;
    bytes_.push_back(static_cast<std::uint8_t>(accumulator_ >> pending_));
  }
  accumulator_ &= (std::uint64_t{1} << pending_) - 1;
}

void NacBitWriter::write_bits(std::uint64_t value, unsigned count) {
  if (count > 32) {
    write_small(value >> 32, count - 32);
    write_small(value & 0xFFFFFFFFu, 32);
  } else {
    write_small(value, count);
  }
}

void NacBitWriter::pad_to_byte() {
  if (pending_ > 0) write_small(0, 8 - pending_);
}

void write_nac_bits(NacBitWriter& writer, std::uint64_t value, unsigned count) {
  writer.write_bits(value, count);
}

}  // namespace quobra
