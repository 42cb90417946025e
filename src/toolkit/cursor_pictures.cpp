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
  const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - dx * t, py - dy * t) - c.r;
}

float box_distance(float cx, float cy, float hx, float hy, float r, float x, float y) {
  const float qx = std::fabs(x - cx) - (hx - r), qy = std::fabs(y - cy) - (hy - r);
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Design units: a 24-unit square.
float hand_distance(bool closed, float x, float y) {
  static constexpr Capsule kOpen[] = {
      {7.5f, 13, 7.5f, 7, 1.7f},   {10.7f, 12, 10.7f, 4.5f, 1.7f}, {13.9f, 12, 13.9f, 4.8f, 1.7f},
      {17, 13, 17, 7, 1.7f},       {7.2f, 16.5f, 3.8f, 12.2f, 1.7f},
  };
  static constexpr Capsule kClosed[] = {
      {7.5f, 12, 7.5f, 10.5f, 1.8f}, {10.7f, 11.5f, 10.7f, 9.8f, 1.8f}, {13.9f, 11.5f, 13.9f, 9.8f, 1.8f},
      {17, 12, 17, 10.5f, 1.8f},     {7.2f, 15.5f, 5.6f, 13.5f, 1.7f},
  };
  float d = box_distance(12.2f, closed ? 15.5f : 16.3f, 5.6f, closed ? 4.3f : 4.7f, 3, x, y);
  for (const auto& c : closed ? std::span<const Capsule>(kClosed) : std::span<const Capsule>(kOpen))
    d = std::min(d, capsule_distance(c, x, y));
  return d;
}

}  // namespace

CursorPicture hand_cursor_picture(bool closed, float scale) {
  if (!std::isfinite(scale)) scale = 1;
  scale = std::clamp(scale, 1.0f, 4.0f);
  const auto size = static_cast<std::uint32_t>(std::lround(24 * scale));
  CursorPicture out;
  out.image.width = out.image.height = size;
  out.image.pixels.assign(std::size_t{size} * size * 4, 0);
  const float outline = std::max(1.0f, scale);  // pixels
  for (std::uint32_t py = 0; py < size; ++py)
    for (std::uint32_t px = 0; px < size; ++px) {
      const float d = hand_distance(closed, (px + 0.5f) / scale, (py + 0.5f) / scale) * scale;
      const float alpha = std::clamp(0.5f - (d - outline), 0.0f, 1.0f);
      const float white = std::clamp(0.5f - d, 0.0f, 1.0f);
      auto* p = &out.image.pixels[(std::size_t{py} * size + px) * 4];
      const auto grey = static_cast<std::uint8_t>(std::lround(white * 255));
      p[0] = p[1] = p[2] = grey;
      p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
    }
  out.hot_x = out.hot_y = static_cast<std::uint32_t>(std::lround(12 * scale));
  return out;
}

}  // namespace quobra::toolkit
