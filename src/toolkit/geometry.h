/*
 * Small constexpr value types for points and rectangles; rectangles are half-open, so neighbours
 * sharing an edge never both contain a point.
 */
#pragma once
// Positions and rectangles in the toolkit's logical points (y grows downwards).

#include <algorithm>

namespace quobra::toolkit {

struct Vec2 {
  float x = 0, y = 0;
  friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
};

struct Rect {
  Vec2 min, max;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return {width(), height()}; }
  constexpr Vec2 centre() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  // The negated test makes NaN coordinates count as empty, as do inverted corners.
  constexpr bool is_empty() const { return !(max.x > min.x && max.y > min.y); }
  // With x from 0 to 10, 10 itself is outside.
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
};

constexpr Rect rect_from_size(Vec2 top_left, Vec2 size) { return {top_left, top_left + size}; }

// The common part of two rectangles; an empty rectangle when they do not meet.
constexpr Rect intersect(const Rect& a, const Rect& b) {
  Rect r{{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
         {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
  // Spans 0 to 10 and 20 to 30 first give 20 to 10; pulling the maximum up to 20 makes the width 0
  // instead of -10.
  if (r.max.x < r.min.x) r.max.x = r.min.x;
  if (r.max.y < r.min.y) r.max.y = r.min.y;
  return r;
}

}  // namespace quobra::toolkit
