#pragma once
// Soft shapes as coverage masks. Positions are canvas fractions (x of the
// width W, y of the height H), feathers are pixels, and pixels are sampled at
// their centres. Each primitive computes values only inside a bounding range
// of its shape and leaves the rest zero; for the ellipse that range cuts the
// outermost part of a wide soft edge, and that cut is part of the picture.

#include <cstddef>
#include <span>

#include "skin_scenes/scene_canvas.h"
#include "skin_scenes/scene_point.h"

namespace quobra::scenes {

// Axis-aligned box (corners in any order) whose edges ramp over
// max(f, 0.5) pixels centred on the edge; corners are not rounded.
CoverageMask rounded_box_mask(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float feather);

// Ellipse, full inside, falling off outside the rim over min(max(f, 0.3),
// 1.5 R) pixels but never beyond one pixel past the rim's bounding box.
CoverageMask ellipse_mask(std::size_t w, std::size_t h, float cx, float cy, float rx, float ry, float feather);

// Even-odd polygon sampled at pixel centres without anti-aliasing; blurred
// with the feather as radius when the feather is above 0.4.
CoverageMask polygon_mask(std::size_t w, std::size_t h, std::span<const ScenePoint> vertices, float feather);

// Capsule of radius r (a fraction of the smaller side) around a segment.
CoverageMask segment_mask(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float radius,
                          float feather);

}  // namespace quobra::scenes
