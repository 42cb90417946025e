#pragma once
// Reads the bit string of one audio-codec block, most significant bit of each
// byte first. The reader borrows the block's bytes: they must outlive it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace quobra {

// The error text of every read that runs past the end of a block.
inline constexpr const char* kNacTruncatedMessage = "audio block is truncated";

class NacBitReader {
 public:
  explicit NacBitReader(std::span<const std::uint8_t> bytes, std::uint64_t start_bit = 0)
      : bytes_(bytes), position_(start_bit) {}

  // The next `count` bits (0..64) as an unsigned value, 0 for a count of 0.
  // Fails with kNacTruncatedMessage when fewer bits are left or count > 64.
  std::expected<std::uint64_t, std::string> read_bits(unsigned count);

  // read_bits followed by sign extension from the top bit when 0 < count < 64.
  std::expected<std::int64_t, std::string> read_signed(unsigned count);

  // Counts zero bits up to and including the next 1 bit and returns the count
  // of zeros. More than `limit` zeros fails with "corrupt audio block"; the
  // block ending first fails with kNacTruncatedMessage.
  std::expected<std::uint64_t, std::string> read_unary(std::uint64_t limit);

  std::uint64_t position() const { return position_; }
  std::uint64_t bits_left() const { return total_bits() - position_; }

 private:
  std::uint64_t total_bits() const { return static_cast<std::uint64_t>(bytes_.size()) * 8; }

  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_;
};

std::expected<std::uint64_t, std::string> read_nac_bits(NacBitReader& reader, unsigned count);
std::expected<std::int64_t, std::string> read_nac_signed(NacBitReader& reader, unsigned count);

}  // namespace quobra
