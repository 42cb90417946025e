#include "skin_scenes/shape_masks.h"

#include <algorithm>
#include <vector>

#include "skin_scenes/scene_math.h"

namespace quobra::scenes {

CoverageMask rounded_box_mask(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float feather) {
  CoverageMask mask(w, h);
  const float W = as_float(mask.width);
  const float H = as_float(mask.height);
  const float lo_x = minf(x0, x1) * W;
  const float lo_y = minf(y0, y1) * H;
  const float hi_x = maxf(x0, x1) * W;
  const float hi_y = maxf(y0, y1) * H;
  const float e = maxf(feather, 0.5f) * 0.5f;
  const PixelSpan cols = pixel_span(lo_x - feather - 1.0f, hi_x + feather + 1.0f, mask.width);
  const PixelSpan rows = pixel_span(lo_y - feather - 1.0f, hi_y + feather + 1.0f, mask.height);
  for (std::size_t j = rows.begin; j < rows.end; ++j) {
    const float py = as_float(j) + 0.5f;
    const float vertical = smoothstep(lo_y - e, lo_y + e, py) * smoothstep(hi_y + e, hi_y - e, py);
    if (vertical == 0.0f) continue;
    for (std::size_t i = cols.begin; i < cols.end; ++i) {
      const float px = as_float(i) + 0.5f;
      mask.at(i, j) = smoothstep(lo_x - e, lo_x + e, px) * smoothstep(hi_x + e, hi_x - e, px) * vertical;
    }
  }
  return mask;
}

CoverageMask ellipse_mask(std::size_t w, std::size_t h, float cx, float cy, float rx, float ry, float feather) {
  CoverageMask mask(w, h);
  const float W = as_float(mask.width);
  const float H = as_float(mask.height);
  const float rxp = maxf(rx, 0.0001f);
  const float ryp = maxf(ry, 0.0001f);
  const float k = minf(maxf(feather, 0.3f) / maxf(minf(rxp, ryp) * minf(W, H), 0.0001f), 1.5f);
  const float outer = 1.0f + k;
  const PixelSpan cols = pixel_span((cx - rxp) * W - 1.0f, (cx + rxp) * W + 1.0f, mask.width);
  const PixelSpan rows = pixel_span((cy - ryp) * H - 1.0f, (cy + ryp) * H + 1.0f, mask.height);
  for (std::size_t j = rows.begin; j < rows.end; ++j) {
    const float dy = ((as_float(j) + 0.5f) / H - cy) / ryp;
    for (std::size_t i = cols.begin; i < cols.end; ++i) {
      const float dx = ((as_float(i) + 0.5f) / W - cx) / rxp;
      const float q = sqrtf(dx * dx + dy * dy);
      mask.at(i, j) = smoothstep(outer, 1.0f, q);
    }
  }
  return mask;
}

CoverageMask polygon_mask(std::size_t w, std::size_t h, std::span<const ScenePoint> vertices, float feather) {
  CoverageMask mask(w, h);
  if (vertices.size() < 3) return mask;
  const float W = as_float(mask.width);
  const float H = as_float(mask.height);
  std::vector<ScenePoint> pts;
  pts.reserve(vertices.size());
  float min_y = vertices[0].y * H;
  float max_y = min_y;
  for (const ScenePoint& v : vertices) {
    pts.push_back({v.x * W, v.y * H});
    min_y = minf(min_y, pts.back().y);
    max_y = maxf(max_y, pts.back().y);
  }
  const PixelSpan rows = pixel_span(min_y, max_y, mask.height);
  std::vector<float> crossings;
  crossings.reserve(pts.size());
  for (std::size_t j = rows.begin; j < rows.end; ++j) {
    const float yc = as_float(j) + 0.5f;
    crossings.clear();
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const ScenePoint& a = pts[k == 0 ? pts.size() - 1 : k - 1];
      const ScenePoint& b = pts[k];
      if ((a.y <= yc && yc < b.y) || (b.y <= yc && yc < a.y)) {
        const float x = a.x + (b.x - a.x) * ((yc - a.y) / (b.y - a.y));
        // A NaN vertex would make the sort below ill-defined; drop it.
        if (!isnan(x)) crossings.push_back(x);
      }
    }
    if (crossings.size() < 2) continue;
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t c = 0; c + 1 < crossings.size(); c += 2) {
      const float a = crossings[c];
      const float b = crossings[c + 1];
      if (!(a < b)) continue;
      const PixelSpan cols = pixel_span(a, b, mask.width);
      for (std::size_t i = cols.begin; i < cols.end; ++i) {
        const float px = as_float(i) + 0.5f;
        if (a <= px && px < b) mask.at(i, j) = 1.0f;
      }
    }
  }
  if (feather > 0.4f) return blur_mask(mask, feather);
  return mask;
}

CoverageMask segment_mask(std::size_t w, std::size_t h, float x0, float y0, float x1, float y1, float radius,
                          float feather) {
  CoverageMask mask(w, h);
  const float W = as_float(mask.width);
  const float H = as_float(mask.height);
  const float ax = x0 * W;
  const float ay = y0 * H;
  const float bx = x1 * W;
  const float by = y1 * H;
  const float R = minf(W, H) * radius;
  const float m = R + feather + 2.0f;
  const PixelSpan cols = pixel_span(minf(ax, bx) - m, maxf(ax, bx) + m, mask.width);
  const PixelSpan rows = pixel_span(minf(ay, by) - m, maxf(ay, by) + m, mask.height);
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
      const float d = sqrtf(ex * ex + ey * ey);
      mask.at(i, j) = smoothstep(R + feather, R - feather, d);
    }
  }
  return mask;
}

}  // namespace quobra::scenes
