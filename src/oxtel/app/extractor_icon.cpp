/*
 * Each pixel is decided on its own from its offset and distance to the centre, so edges are hard:
 * nothing is blended.
 */
#include "oxtel/app/extractor_icon.h"

#include <cmath>

namespace quobra {

toolkit::RgbaImage make_extractor_icon() {
  constexpr int kSize = 64;
  toolkit::RgbaImage icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4)};
  for (int row = 0; row < kSize; ++row) {
    for (int column = 0; column < kSize; ++column) {
      // From the centre at pixel centres, y downwards.
      const float x = static_cast<float>(column) + 0.5f - 32.0f;
      const float y = static_cast<float>(row) + 0.5f - 32.0f;
      const float d = std::sqrt(x * x + y * y);
      // The half-width grows from 0 at y = -12 to 12 at y = 0, which puts the tip at the top.
      const bool head = y > -12.0f && y <= 0.0f && std::fabs(x) < y + 12.0f;
      const bool shaft = y > -6.0f && y < 14.0f && std::fabs(x) < 2.6f;
      std::uint8_t rgb[3] = {14, 34, 80};
      if (head || shaft) {
        rgb[0] = 234, rgb[1] = 244, rgb[2] = 255;
      } else if (std::fabs(d - 25.0f) < 3.2f) {
        // Distances from 21.8 to 28.2, wherever the arrow has not claimed the pixel first.
        rgb[0] = 30, rgb[1] = 155, rgb[2] = 255;
      }
      std::uint8_t* px = &icon.pixels[static_cast<std::size_t>(row * kSize + column) * 4];
      px[0] = rgb[0];
      px[1] = rgb[1];
      px[2] = rgb[2];
      px[3] = d < 31.0f ? 255 : 0;
    }
  }
  return icon;
}

}  // namespace quobra
