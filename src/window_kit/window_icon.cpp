/*
 * Draws the icon in one pass: the position of a pixel's centre alone decides its colour and its
 * opacity, so nothing is painted over anything else. The two are decided apart, the colour by ring
 * and arrow, the opacity by the disc.
 */
#include "window_kit/window_icon.h"

#include <cmath>
#include <cstdlib>

namespace quobra {

toolkit::RgbaImage make_window_icon() {
  constexpr int kSize = 64;
  toolkit::RgbaImage icon{kSize, kSize, std::vector<std::uint8_t>(kSize * kSize * 4)};
  for (int i = 0; i < kSize; ++i) {
    for (int j = 0; j < kSize; ++j) {
      // Measured from the centre at pixel centres, in floats, y downwards.
      const float x = static_cast<float>(j) + 0.5f - 32.0f;
      const float y = static_cast<float>(i) + 0.5f - 32.0f;
      const float r = std::sqrt(x * x + y * y);
      const bool disc = r < 31.0f;
      const bool ring = std::fabs(r - 25.0f) < 3.2f;
      const bool stem = std::fabs(x) < 2.6f && y > -14.0f && y < 6.0f;
      // The head narrows by two pixels a row: at y = 0.5 |x| must be under 11.5, which 22 pixel
      // centres meet, and at y = 11.5 none does.
      const bool head = y >= 0.0f && y < 12.0f && std::fabs(x) < 12.0f - y;
      std::uint8_t rgb[3] = {14, 34, 80};
      if (stem || head) {
        rgb[0] = 234, rgb[1] = 244, rgb[2] = 255;
      } else if (ring) {
        rgb[0] = 30, rgb[1] = 155, rgb[2] = 255;
      }
      std::uint8_t* px = &icon.pixels[static_cast<std::size_t>(i * kSize + j) * 4];
      px[0] = rgb[0];
      px[1] = rgb[1];
      px[2] = rgb[2];
      px[3] = disc ? 255 : 0;
    }
  }
  return icon;
}

}  // namespace quobra
