/*
 * Fills an outline with triangles by cutting off, one at a time, a corner whose triangle holds no
 * other point of the outline. triangulate_polygon first reduces the points to a ring of indices,
 * then takes the winding from the signed area and clips until three corners are left. The result
 * indexes the caller's points, not the ring.
 */
#include "toolkit/polygon_triangulation.h"

#include <cmath>

namespace quobra::toolkit {
namespace {

double cross(Vec2 a, Vec2 b, Vec2 c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  // Points on an edge count as inside, so a reflex vertex touching the ear is
  // never cut off.
  double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  bool has_neg = d1 < 0 || d2 < 0 || d3 < 0;
  bool has_pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(has_neg && has_pos);
}

}  // namespace

std::vector<std::uint32_t> triangulate_polygon(std::span<const Vec2> points) {
  std::vector<std::uint32_t> ring;
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    // One infinite or NaN coordinate gives no triangles at all.
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return {};
    if (!ring.empty() && points[ring.back()] == points[i]) continue;
    ring.push_back(i);
  }
  while (ring.size() > 1 && points[ring.front()] == points[ring.back()]) ring.pop_back();
  std::vector<std::uint32_t> out;
  if (ring.size() < 3) return out;

  double area = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    Vec2 a = points[ring[i]], b = points[ring[(i + 1) % ring.size()]];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  // The sum is twice the signed area; its sign lets one convexity test serve both windings.
  const double orientation = area >= 0 ? 1 : -1;

  out.reserve((ring.size() - 2) * 3);
  // Bounds the search when no ear can be found: five points allow 25 tries, then the fan below
  // takes over.
  std::size_t guard = ring.size() * ring.size();
  std::size_t i = 0;
  while (ring.size() > 3 && guard-- > 0) {
    std::size_t n = ring.size();
    std::uint32_t ia = ring[(i + n - 1) % n], ib = ring[i % n], ic = ring[(i + 1) % n];
    Vec2 a = points[ia], b = points[ib], c = points[ic];
    bool ear = cross(a, b, c) * orientation > 0;
    for (std::size_t k = 0; ear && k < n; ++k) {
      std::uint32_t ip = ring[k];
      if (ip == ia || ip == ib || ip == ic) continue;
      // An outline may touch itself at a corner; counting that point as inside would refuse the
      // ear.
      if (points[ip] == a || points[ip] == b || points[ip] == c) continue;
      if (inside_triangle(points[ip], a, b, c)) ear = false;
    }
    if (ear) {
      out.insert(out.end(), {ia, ib, ic});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % n));
      // Cutting a corner changes its neighbours' angles, so the one before it is tried next.
      i = i == 0 ? 0 : i - 1;
    } else {
      i = (i + 1) % n;
    }
  }
  // What remains (the last triangle, or a degenerate rest of a crossing
  // outline) is filled as a fan.
  for (std::size_t k = 1; k + 1 < ring.size(); ++k) out.insert(out.end(), {ring[0], ring[k], ring[k + 1]});
  return out;
}

}  // namespace quobra::toolkit
