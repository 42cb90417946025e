/*
 * Draws the hand pointers from signed distances, negative inside a shape, with no stored bitmap.
 * For each pixel centre, hand_cursor_picture asks hand_distance in design units how far the hand
 * is, then multiplies by the scale to get pixels. That one distance gives both the white fill and
 * the wider black outline, each with an edge one pixel soft.
 */
#include "toolkit/cursor_pictures.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace quobra::toolkit {
namespace {

struct Capsule {
  float ax, ay, bx, by, r;
};

float capsule_distance(const Capsule& c, float x, float y) {
  const float px = x - c.ax, py = y - c.ay, dx = c.bx - c.ax, dy = c.by - c.ay;
  const float len2 = dx * dx + dy * dy;
  // The nearest point of the segment, as a fraction from a to b; a segment of no length would
  // divide by zero, so it counts as a point.
  const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - dx * t, py - dy * t) - c.r;
}

// hx and hy are half the sides and already include the corner radius r.
float box_distance(float cx, float cy, float hx, float hy, float r, float x, float y) {
  const float qx = std::fabs(x - cx) - (hx - r), qy = std::fabs(y - cy) - (hy - r);
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

struct HandDistance {
  float shape;  // to the whole hand
  bool seam;    // on a finger's edge where it meets the next one
};

// Design units: a 24-unit square.
HandDistance hand_distance(bool closed, float x, float y, float seam_width) {
  static constexpr Capsule kOpen[] = {
      {7.3f, 13, 7.3f, 7, 1.55f},   {10.6f, 12, 10.6f, 4.5f, 1.55f}, {13.9f, 12, 13.9f, 4.8f, 1.55f},
      {17.2f, 13, 17.2f, 7, 1.55f}, {7.2f, 16.5f, 3.8f, 12.2f, 1.6f},
  };
  static constexpr Capsule kClosed[] = {
      {7.3f, 12, 7.3f, 10.5f, 1.6f}, {10.6f, 11.5f, 10.6f, 9.8f, 1.6f}, {13.9f, 11.5f, 13.9f, 9.8f, 1.6f},
      {17.2f, 12, 17.2f, 10.5f, 1.6f}, {7.2f, 15.5f, 5.6f, 13.5f, 1.6f},
  };
  const float palm = box_distance(12.2f, closed ? 15.5f : 16.3f, 5.6f, closed ? 4.3f : 4.7f, 3, x, y);
  float nearest = 1e9f, second = 1e9f;
  for (const auto& c : closed ? std::span<const Capsule>(kClosed) : std::span<const Capsule>(kOpen)) {
    const float d = capsule_distance(c, x, y);
    if (d < nearest) {
      second = nearest;
      nearest = d;
    } else if (d < second) {
      second = d;
    }
  }
  // Between two fingers and outside the palm, a thin dark line keeps them apart.
  const bool seam = palm > 0 && second < seam_width && nearest > -seam_width;
  return {std::min(palm, nearest), seam};
}

}  // namespace

CursorPicture hand_cursor_picture(bool closed, float scale) {
  // Clamping would let NaN through to the size.
  if (!std::isfinite(scale)) scale = 1;
  scale = std::clamp(scale, 1.0f, 4.0f);
  const auto size = static_cast<std::uint32_t>(std::lround(24 * scale));
  CursorPicture out;
  out.image.width = out.image.height = size;
  out.image.pixels.assign(std::size_t{size} * size * 4, 0);
  const float outline = 1.5f * scale;  // pixels, wide enough for one solid black pixel at scale 1
  for (std::uint32_t py = 0; py < size; ++py)
    for (std::uint32_t px = 0; px < size; ++px) {
      const HandDistance h = hand_distance(closed, (px + 0.5f) / scale, (py + 0.5f) / scale, 0.45f);
      const float d = h.shape * scale;
      // At scale 1, alpha is full up to d = 1 and gone at 2, while white ends at 0.5, which leaves
      // solid black from 0.5 to 1.
      const float alpha = std::clamp(0.5f - (d - outline), 0.0f, 1.0f);
      const float white = h.seam ? 0.0f : std::clamp(0.5f - d, 0.0f, 1.0f);
      auto* p = &out.image.pixels[(std::size_t{py} * size + px) * 4];
      const auto grey = static_cast<std::uint8_t>(std::lround(white * 255));
      p[0] = p[1] = p[2] = grey;
      p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  out.hot_x = out.hot_y = static_cast<std::uint32_t>(std::lround(12 * scale));
  return out;
}

}  // namespace quobra::toolkit
