#include "bits/nac_bit_reader.h"

#include <bit>

namespace quobra {

std::expected<std::uint64_t, std::string> NacBitReader::read_bits(unsigned count) {
  if (count > 64 || bits_left() < count) return std::unexpected(std::string(kNacTruncatedMessage));
  std::uint64_t value = 0;
  unsigned remaining = count;
  while (remaining > 0) {
    const std::uint64_t byte_index = position_ >> 3;
    const unsigned bit_in_byte = static_cast<unsigned>(position_ & 7);
    const unsigned available = 8 - bit_in_byte;
    const unsigned take = remaining < available ? remaining : available;
    const unsigned byte = bytes_[byte_index];
    const unsigned piece = (byte >> (available - take)) & ((1u << take) - 1);
    value = (value << take) | piece;
    remaining -= take;
    position_ += take;
  }
  return value;
}

std::expected<std::int64_t, std::string> NacBitReader::read_signed(unsigned count) {
  auto raw = read_bits(count);
  if (!raw) return std::unexpected(raw.error());
  std::uint64_t value = *raw;
  if (count > 0 && count < 64 && ((value >> (count - 1)) & 1)) value |= ~std::uint64_t{0} << count;
  return static_cast<std::int64_t>(value);
}

std::expected<std::uint64_t, std::string> NacBitReader::read_unary(std::uint64_t limit) {
  std::uint64_t zeros = 0;
  const std::uint64_t total = total_bits();
  while (position_ < total) {
    const unsigned bit_in_byte = static_cast<unsigned>(position_ & 7);
    const unsigned byte = static_cast<std::uint8_t>(bytes_[position_ >> 3] << bit_in_byte);
    const unsigned valid = 8 - bit_in_byte;
    if (byte == 0) {
      zeros += valid;
      position_ += valid;
    } else {
      const unsigned lead = static_cast<unsigned>(std::countl_zero(static_cast<std::uint8_t>(byte)));
      zeros += lead;
      position_ += lead + 1;
      if (zeros > limit) return std::unexpected(std::string("corrupt audio block"));
      return zeros;
    }
    if (zeros > limit) return std::unexpected(std::string("corrupt audio block"));
  }
  return std::unexpected(std::string(kNacTruncatedMessage));
}

std::expected<std::uint64_t, std::string> read_nac_bits(NacBitReader& reader, unsigned count) {
  return reader.read_bits(count);
}

std::expected<std::int64_t, std::string> read_nac_signed(NacBitReader& reader, unsigned count) {
  return reader.read_signed(count);
}

}  // namespace quobra
