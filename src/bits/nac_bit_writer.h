#pragma once
// Packs the bit string of one audio-codec block, most significant bit first.
// Owns its output bytes; one writer per block, any thread.

#include <cstdint>
#include <vector>

namespace quobra {

class NacBitWriter {
 public:
  NacBitWriter() { bytes_.reserve(8192); }
  NacBitWriter(const NacBitWriter&) = delete;
  NacBitWriter& operator=(const NacBitWriter&) = delete;

  // Appends the low `count` bits (0..64) of value, most significant first.
  void write_bits(std::uint64_t value, unsigned count);
  // Appends zero bits up to the next byte boundary.
  void pad_to_byte();

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // The finished bytes; call pad_to_byte() first.
  std::vector<std::uint8_t> take_bytes() { return std::move(bytes_); }
  std::uint64_t bit_count() const { return static_cast<std::uint64_t>(bytes_.size()) * 8 + pending_; }

 private:
  void write_small(std::uint64_t value, unsigned count);  // count <= 32

  std::vector<std::uint8_t> bytes_;
  std::uint64_t accumulator_ = 0;
  unsigned pending_ = 0;  // 0..7 between writes
};

void write_nac_bits(NacBitWriter& writer, std::uint64_t value, unsigned count);

}  // namespace quobra
