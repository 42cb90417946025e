#pragma once
// The pictures of the two pointer shapes SDL 2 has no system cursor for: an
// open hand (grab) and a closed hand (grabbing), white with a black outline,
// drawn at any scale for the screen's pixels per point.

#include <cstdint>

#include "toolkit/texture.h"

namespace quobra::toolkit {

struct CursorPicture {
  RgbaImage image;  // straight alpha, row by row
  std::uint32_t hot_x = 0, hot_y = 0;
};

// 24 × 24 pixels at scale 1; the scale is clamped to 1 … 4.
CursorPicture hand_cursor_picture(bool closed, float scale);

}  // namespace quobra::toolkit
