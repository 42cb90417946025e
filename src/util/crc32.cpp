/*
 * Runs zlib's crc32 over pieces of at most 1 GiB, since its uInt length can be narrower than
 * size_t.
 */
#include "util/crc32.h"

#include <zlib.h>

#include <algorithm>

namespace quobra {

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  uLong value = crc;
  while (!data.empty()) {
    auto piece = std::min<std::size_t>(data.size(), 1u << 30);
    value = ::crc32(value, data.data(), static_cast<uInt>(piece));
    data = data.subspan(piece);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace quobra
