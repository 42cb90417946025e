#pragma once
// CRC-32 (IEEE 802.3, as in ZIP and gzip), computed incrementally.

#include <cstdint>
#include <span>

namespace quobra {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data);
inline std::uint32_t crc32_of(std::span<const std::uint8_t> data) { return crc32_update(0, data); }

class Crc32 {
 public:
  void update(std::span<const std::uint8_t> data) { value_ = crc32_update(value_, data); }
  std::uint32_t value() const { return value_; }

 private:
  std::uint32_t value_ = 0;
};

}  // namespace quobra
