#pragma once
// Soft shapes as coverage masks. Positions are canvas fractions (x of the
// width W, y of the height H), feathers are pixels, and pixels are sampled at
// their centres. Each primitive computes values only inside a bounding range
// of its shape and leaves the rest zero; for the ellipse that range cuts the
// outermost part of a wide soft edge, and that cut is part of the picture.

#include <cstddef>
#include <span>

#include "skin_scenes/scene_canvas.h"
#include "skin_scenes/scene_math.h"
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

// Raises every value of the mask to at least the capsule's, touching only
// the capsule's bounding range: the same as mask_max_in_place with a
// segment_mask, without a full-canvas mask per stroke.
void max_segment_into(CoverageMask& mask, float x0, float y0, float x1, float y1, float radius, float feather);

// The same for an ellipse.
void max_ellipse_into(CoverageMask& mask, float cx, float cy, float rx, float ry, float feather);

// The per-pixel values of rounded_box_mask, ellipse_mask and segment_mask inside their
// bounding ranges, handed to visit(column, row, value); pixels outside the
// ranges are 0. Painters that blend a shape straight away use these to skip
// the full-canvas mask, with the very same values.
inline MaskBox span_box(PixelSpan cols, PixelSpan rows) {
  if (cols.begin >= cols.end || rows.begin >= rows.end) return {};
  return {cols.begin, rows.begin, cols.end, rows.end};
}

// The bounding ranges of the shapes: the pixels their visits below reach.
inline MaskBox box_extent(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float feather) {
  const float W = as_float(w);
  const float H = as_float(h);
  return span_box(pixel_span(minf(x0, x1) * W - feather - 1.0f, maxf(x0, x1) * W + feather + 1.0f, w),
                  pixel_span(minf(y0, y1) * H - feather - 1.0f, maxf(y0, y1) * H + feather + 1.0f, h));
}

inline MaskBox ellipse_extent(std::size_t w, std::size_t h, float cx, float cy, float rx, float ry) {
  const float W = as_float(w);
  const float H = as_float(h);
  const float rxp = maxf(rx, 0.0001f);
  const float ryp = maxf(ry, 0.0001f);
  return span_box(pixel_span((cx - rxp) * W - 1.0f, (cx + rxp) * W + 1.0f, w),
                  pixel_span((cy - ryp) * H - 1.0f, (cy + ryp) * H + 1.0f, h));
}

inline MaskBox segment_extent(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float radius,
                              float feather) {
  const float W = as_float(w);
  const float H = as_float(h);
  const float ax = x0 * W;
  const float ay = y0 * H;
  const float bx = x1 * W;
  const float by = y1 * H;
  const float m = minf(W, H) * radius + feather + 2.0f;
  return span_box(pixel_span(minf(ax, bx) - m, maxf(ax, bx) + m, w), pixel_span(minf(ay, by) - m, maxf(ay, by) + m, h));
}

template <typename Visit>
void visit_box(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float feather, Visit visit) {
  const float W = as_float(w);
  const float H = as_float(h);
  const float lo_x = minf(x0, x1) * W;
  const float lo_y = minf(y0, y1) * H;
  const float hi_x = maxf(x0, x1) * W;
  const float hi_y = maxf(y0, y1) * H;
  const float e = maxf(feather, 0.5f) * 0.5f;
  const MaskBox range = box_extent(w, h, x0, y0, x1, y1, feather);
  const PixelSpan cols{range.x0, range.x1};
  const PixelSpan rows{range.y0, range.y1};
  for (std::size_t j = rows.begin; j < rows.end; ++j) {
    const float py = as_float(j) + 0.5f;
    const float vertical = smoothstep(lo_y - e, lo_y + e, py) * smoothstep(hi_y + e, hi_y - e, py);
    if (vertical == 0.0f) continue;
    for (std::size_t i = cols.begin; i < cols.end; ++i) {
      const float px = as_float(i) + 0.5f;
      visit(i, j, smoothstep(lo_x - e, lo_x + e, px) * smoothstep(hi_x + e, hi_x - e, px) * vertical);
    }
  }
}

template <typename Visit>
void visit_ellipse(std::size_t w, std::size_t h, float cx, float cy, float rx, float ry, float feather,
                   Visit visit) {
  const float W = as_float(w);
  const float H = as_float(h);
  const float rxp = maxf(rx, 0.0001f);
  const float ryp = maxf(ry, 0.0001f);
  const float k = minf(maxf(feather, 0.3f) / maxf(minf(rxp, ryp) * minf(W, H), 0.0001f), 1.5f);
  const float outer = 1.0f + k;
  const MaskBox range = ellipse_extent(w, h, cx, cy, rx, ry);
  const PixelSpan cols{range.x0, range.x1};
  const PixelSpan rows{range.y0, range.y1};
  for (std::size_t j = rows.begin; j < rows.end; ++j) {
    const float dy = ((as_float(j) + 0.5f) / H - cy) / ryp;
    for (std::size_t i = cols.begin; i < cols.end; ++i) {
      const float dx = ((as_float(i) + 0.5f) / W - cx) / rxp;
      visit(i, j, smoothstep(outer, 1.0f, sqrtf(dx * dx + dy * dy)));
    }
  }
}

template <typename Visit>
void visit_segment(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float radius,
                   float feather, Visit visit) {
  const float W = as_float(w);
  const float H = as_float(h);
  const float ax = x0 * W;
  const float ay = y0 * H;
  const float bx = x1 * W;
  const float by = y1 * H;
  const float R = minf(W, H) * radius;
  const MaskBox range = segment_extent(w, h, x0, y0, x1, y1, radius, feather);
  const PixelSpan cols{range.x0, range.x1};
  const PixelSpan rows{range.y0, range.y1};
  const float dx = bx - ax;
  const float dy = by - ay;
  const float L = maxf(dx * dx + dy * dy, 0.000001f);
  for (std::size_t j = rows.begin; j < rows.end; ++j) {
    const float py = as_float(j) + 0.5f;
    for (std::size_t i = cols.begin; i < cols.end; ++i) {
      const float px = as_float(i) + 0.5f;
      const float t = clamp01(((px - ax) * dx + (py - ay) * dy) / L);
      const float ex = px - (ax + t * dx);
      const float ey = py - (ay + t * dy);
      visit(i, j, smoothstep(R + feather, R - feather, sqrtf(ex * ex + ey * ey)));
    }
  }
}

}  // namespace quobra::scenes
