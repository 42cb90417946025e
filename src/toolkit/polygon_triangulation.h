#pragma once
// Triangles that fill a simple polygon, convex or concave, by ear clipping.

#include <cstdint>
#include <span>
#include <vector>

#include "toolkit/geometry.h"

namespace quobra::toolkit {

// Index triples into points, (n − 2) triangles for a simple polygon of n
// points in either winding. Repeated consecutive points are skipped; fewer
// than 3 usable points give none. A self-crossing outline still gets
// triangles (the clipping falls back to the remaining fan) but not a
// meaningful fill.
std::vector<std::uint32_t> triangulate_polygon(std::span<const Vec2> points);

}  // namespace quobra::toolkit
