#pragma once
// Tests only: a few dozen bytes of PNG whose header declares any size, with
// one byte of data, so a reader that allocates from the header is caught.

#include <cstdint>
#include <vector>

#include "util/crc32.h"

namespace quobra {

inline std::vector<std::uint8_t> png_declaring(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(v >> s));
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  const std::uint32_t crc = crc32_of(chunk);
  png.insert(png.end(), chunk.begin(), chunk.end());
  for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(crc >> s));
  png.insert(png.end(), {0, 0, 0, 1, 'I', 'D', 'A', 'T', 0x78});
  return png;
}

}  // namespace quobra
