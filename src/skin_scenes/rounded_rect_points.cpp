#include "skin_scenes/rounded_rect_points.h"

#include <cmath>

namespace quobra::scenes {

namespace {

// std::min and std::max hand a NaN through or not depending on argument
// order; the radius rule needs NaN to mean "as round as possible".
float held_radius(const SceneRect& rect, float radius) {
  const float half_w = (rect.max_x - rect.min_x) / 2.0f;
  const float half_h = (rect.max_y - rect.min_y) / 2.0f;
  const float half = half_h < half_w ? half_h : half_w;
  float r = std::isnan(radius) ? half : radius;
  if (half < r) r = half;
  // Also catches a NaN rectangle, whose corners then carry the NaN instead.
  if (!(r > 0.0f)) r = 0.0f;
  return r;
}

}  // namespace

std::vector<ScenePoint> rounded_rect_points(const SceneRect& rect, float radius) {
  const float r = held_radius(rect, radius);
  const float right = rect.max_x - r;
  const float left = rect.min_x + r;
  const float top = rect.min_y + r;
  const float bottom = rect.max_y - r;
  struct Corner {
    float cx, cy, base_degrees;
  };
  const Corner corners[] = {
      {right, top, -90.0f}, {right, bottom, 0.0f}, {left, bottom, 90.0f}, {left, top, 180.0f}};
  const int per_corner = r >= 0.5f ? 11 : 1;
  std::vector<ScenePoint> points;
  points.reserve(4 * static_cast<std::size_t>(per_corner));
  for (const Corner& corner : corners) {
    for (int k = 0; k < per_corner; ++k) {
      const float a = (corner.base_degrees + 9.0f * static_cast<float>(k)) * 0.017453292f;
      points.push_back({corner.cx + r * cosf(a), corner.cy + r * sinf(a)});
    }
  }
  return points;
}

}  // namespace quobra::scenes
