/*
 * Turns boxes, ellipses, polygons and capsules into coverage masks. Except for the polygon, a
 * shape's extent is passed to cover first, and then the matching visitor from the header hands
 * over the values for the cells. The visitor works out its range with the same extent function, so
 * the cells written lie inside the range given to cover. The polygon is filled row by row from its
 * edge crossings and may be blurred afterwards. The two max functions work on a caller's mask and
 * raise its values instead of replacing them.
 */
#include "skin_scenes/shape_masks.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "skin_scenes/scene_math.h"

namespace quobra::scenes {

CoverageMask rounded_box_mask(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float feather) {
  CoverageMask mask(w, h);
  mask.cover(box_extent(mask.width, mask.height, x0, y0, x1, y1, feather));
  visit_box(mask.width, mask.height, x0, y0, x1, y1, feather,
            [&mask](std::size_t i, std::size_t j, float v) { mask.cell(i, j) = v; });
  return mask;
}

CoverageMask ellipse_mask(std::size_t w, std::size_t h, float cx, float cy, float rx, float ry, float feather) {
  CoverageMask mask(w, h);
  mask.cover(ellipse_extent(mask.width, mask.height, cx, cy, rx, ry));
  visit_ellipse(mask.width, mask.height, cx, cy, rx, ry, feather,
                [&mask](std::size_t i, std::size_t j, float v) { mask.cell(i, j) = v; });
  return mask;
}

// Fewer than three vertices enclose no area and give a blank mask. Otherwise each row's centre
// line is cut with the edges and the stretches between pairs of crossings are filled.
CoverageMask polygon_mask(std::size_t w, std::size_t h, std::span<const ScenePoint> vertices, float feather) {
  CoverageMask mask(w, h);
  if (vertices.size() < 3) return mask;
  const float W = as_float(mask.width);
  const float H = as_float(mask.height);
  std::vector<ScenePoint> pts;
  pts.reserve(vertices.size());
  float min_y = vertices[0].y * H;
  float max_y = min_y;
  float min_x = vertices[0].x * W;
  float max_x = min_x;
  for (const ScenePoint& v : vertices) {
    pts.push_back({v.x * W, v.y * H});
    min_y = minf(min_y, pts.back().y);
    max_y = maxf(max_y, pts.back().y);
    min_x = minf(min_x, pts.back().x);
    max_x = maxf(max_x, pts.back().x);
  }
  const PixelSpan rows = pixel_span(min_y, max_y, mask.height);
  // Every crossing lies between the outermost vertices (a pixel's slack for
  // rounding); the fill below stays inside this box whatever the input.
  mask.cover(span_box(pixel_span(min_x - 1.0f, max_x + 1.0f, mask.width), rows));
  const MaskBox box = mask.box();
  std::vector<float> crossings;
  crossings.reserve(pts.size());
  for (std::size_t j = rows.begin; j < rows.end; ++j) {
    const float yc = as_float(j) + 0.5f;
    crossings.clear();
    for (std::size_t k = 0; k < pts.size(); ++k) {
      // The first vertex is joined to the last one, so callers need not repeat a point to close
      // the outline.
      const ScenePoint& a = pts[k == 0 ? pts.size() - 1 : k - 1];
      const ScenePoint& b = pts[k];
      // Half-open at the upper y: where an outline passes through a vertex exactly on the centre
      // line, only one of its two edges counts. With yc = 2.5, an edge from 1 to 2.5 is skipped
      // and the next one from 2.5 to 4 is taken. Horizontal edges fail both tests, so the division
      // below has no zero divisor.
      if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y)) {
        const float x = a.x + (b.x - a.x) * ((yc - a.y) / (b.y - a.y));
        // A NaN vertex would make the sort below ill-defined; drop it.
        if (!isnan(x)) crossings.push_back(x);
      }
    }
    if (crossings.size() < 2) continue;
    std::sort(crossings.begin(), crossings.end());
    // Even-odd rule: sorted crossings 2, 5, 7, 9 fill 2 to 5 and 7 to 9 and leave the gap empty. A
    // crossing without a partner is ignored.
    for (std::size_t c = 0; c + 1 < crossings.size(); c += 2) {
      const float a = crossings[c];
      const float b = crossings[c + 1];
      if (!(a < b)) continue;
      const PixelSpan cols = pixel_span(a, b, mask.width);
      const std::size_t from = cols.begin > box.x0 ? cols.begin : box.x0;
      const std::size_t to = cols.end < box.x1 ? cols.end : box.x1;
      for (std::size_t i = from; i < to; ++i) {
        const float px = as_float(i) + 0.5f;
        // The centre decides, again half-open: a = 2.3 and b = 5.5 fill columns 2, 3 and 4, but
        // not 5, whose centre is exactly b.
        if (a <= px && px < b) mask.cell(i, j) = 1.0f;
      }
    }
  }
  if (feather > 0.4f) return blur_mask(std::move(mask), feather);
  return mask;
}

CoverageMask segment_mask(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float radius,
                          float feather) {
  CoverageMask mask(w, h);
  mask.cover(segment_extent(mask.width, mask.height, x0, y0, x1, y1, radius, feather));
  visit_segment(mask.width, mask.height, x0, y0, x1, y1, radius, feather,
                [&mask](std::size_t i, std::size_t j, float v) { mask.cell(i, j) = v; });
  return mask;
}

// Taking the maximum keeps overlaps from adding up: 0.6 under 0.7 becomes 0.7, not 1.3.
void max_ellipse_into(CoverageMask& mask, float cx, float cy, float rx, float ry, float feather) {
  mask.cover(ellipse_extent(mask.width, mask.height, cx, cy, rx, ry));
  visit_ellipse(mask.width, mask.height, cx, cy, rx, ry, feather, [&mask](std::size_t i, std::size_t j, float v) {
    float& m = mask.cell(i, j);
    m = maxf(m, v);
  });
}

void max_segment_into(CoverageMask& mask, float x0, float y0, float x1, float y1, float radius, float feather) {
  mask.cover(segment_extent(mask.width, mask.height, x0, y0, x1, y1, radius, feather));
  visit_segment(mask.width, mask.height, x0, y0, x1, y1, radius, feather, [&mask](std::size_t i, std::size_t j, float v) {
    float& m = mask.cell(i, j);
    m = maxf(m, v);
  });
}

}  // namespace quobra::scenes
