#include "textshape/coverage_raster.h"

#include <algorithm>
#include <cmath>

namespace quobra {

namespace {

// Curves are cut into straight pieces so that no piece strays more than 1/64
// of a pixel from the curve: a quadratic with second difference D deviates
// by |D| / (4 n^2) over n pieces, a cubic by 3/4 of its larger second
// difference over n^2. Capped so that a wild control point cannot make the
// work unbounded.
int pieces_for(float deviation_times_n_squared) {
  const float n = std::ceil(std::sqrt(deviation_times_n_squared * 64.0f));
  if (!(n >= 1)) return 1;
  return static_cast<int>(std::min(n, 128.0f));
}

}  // namespace

CoverageRaster::CoverageRaster(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      cells_(static_cast<std::size_t>(width_ + 2) * static_cast<std::size_t>(height_), 0.0f) {}

void CoverageRaster::add_line(float x0, float y0, float x1, float y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  if (y0 == y1 || width_ == 0 || height_ == 0) return;
  // Clip vertically: only the part within 0..height sweeps any area here.
  const float h = static_cast<float>(height_);
  if ((y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h)) return;
  auto x_at = [&](float y) { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); };
  float ax = x0, ay = y0, bx = x1, by = y1;
  if (ay < 0) { ax = x_at(0); ay = 0; }
  if (ay > h) { ax = x_at(h); ay = h; }
  if (by < 0) { bx = x_at(0); by = 0; }
  if (by > h) { bx = x_at(h); by = h; }
  // Horizontally, a part left of the raster still covers every pixel to its
  // right, so it is moved onto the left edge; a part beyond the right edge
  // covers nothing inside.
  const float w = static_cast<float>(width_);
  auto clip_x = [&](float x) { return std::clamp(x, 0.0f, w); };
  if ((ax < 0) != (bx < 0) || (ax > w) != (bx > w)) {
    // Split where the line crosses x = 0 or x = w, so each piece is clamped whole.
    float cuts[2];
    int n = 0;
    for (float edge : {0.0f, w}) {
      if ((ax < edge) != (bx < edge) && ax != bx) cuts[n++] = (edge - ax) / (bx - ax);
    }
    if (n == 2 && cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
    float px = ax, py = ay;
    for (int i = 0; i <= n; ++i) {
      const float t = i < n ? cuts[i] : 1.0f;
      const float qx = ax + (bx - ax) * t, qy = ay + (by - ay) * t;
      add_clipped_line(clip_x(px), py, clip_x(qx), qy);
      px = qx;
      py = qy;
    }
    return;
  }
  add_clipped_line(clip_x(ax), ay, clip_x(bx), by);
}

// Both ends lie inside the raster (0 <= x <= width, 0 <= y <= height).
void CoverageRaster::add_clipped_line(float x0, float y0, float x1, float y1) {
  if (y0 == y1) return;
  float direction = 1;
  if (y0 > y1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    direction = -1;
  }
  const float dxdy = (x1 - x0) / (y1 - y0);
  const std::size_t stride = static_cast<std::size_t>(width_) + 2;
  float x = x0;
  const int first_row = std::max(0, static_cast<int>(y0));
  const int end_row = std::min(height_, static_cast<int>(std::ceil(y1)));
  for (int row = first_row; row < end_row; ++row) {
    float* cells = cells_.data() + static_cast<std::size_t>(row) * stride;
    const float dy = std::min(static_cast<float>(row + 1), y1) - std::max(static_cast<float>(row), y0);
    if (dy <= 0) continue;
    // Rounding must not carry the sweep out of the raster's cells.
    const float x_next = std::clamp(x + dxdy * dy, 0.0f, static_cast<float>(width_));
    const float d = dy * direction;
    const float left = std::min(x, x_next), right = std::max(x, x_next);
    const float left_floor = std::floor(left);
    const int li = static_cast<int>(left_floor);
    const int ri = static_cast<int>(std::ceil(right));
    if (ri <= li + 1) {
      // Within one pixel column: the area right of the segment's middle
      // belongs to the next cell.
      const float mid = 0.5f * (x + x_next) - left_floor;
      cells[li] += d - d * mid;
      cells[li + 1] += d * mid;
    } else {
      const float inverse = 1.0f / (right - left);
      const float lf = left - left_floor;
      const float a0 = 0.5f * inverse * (1 - lf) * (1 - lf);
      const float rf = right - static_cast<float>(ri) + 1;
      const float am = 0.5f * inverse * rf * rf;
      cells[li] += d * a0;
      if (ri == li + 2) {
        cells[li + 1] += d * (1 - a0 - am);
      } else {
        const float a1 = inverse * (1.5f - lf);
        cells[li + 1] += d * (a1 - a0);
        for (int xi = li + 2; xi < ri - 1; ++xi) cells[xi] += d * inverse;
        const float a2 = a1 + static_cast<float>(ri - li - 3) * inverse;
        cells[ri - 1] += d * (1 - a2 - am);
      }
      cells[ri] += d * am;
    }
    x = x_next;
  }
}

void CoverageRaster::add_outline(const GlyphOutline& outline, float scale, float origin_x, float origin_y) {
  auto map = [&](GlyphOutline::Point p) {
    return GlyphOutline::Point{origin_x + p.x * scale, origin_y - p.y * scale};
  };
  GlyphOutline::Point start{0, 0}, pen{0, 0};
  bool open = false;
  std::size_t k = 0;
  auto close_contour = [&] {
    if (open && (pen.x != start.x || pen.y != start.y)) add_line(pen.x, pen.y, start.x, start.y);
    open = false;
  };
  for (GlyphOutline::Op op : outline.ops) {
    switch (op) {
      case GlyphOutline::Op::MoveTo:
        close_contour();
        start = pen = map(outline.points[k++]);
        open = true;
        break;
      case GlyphOutline::Op::LineTo: {
        const GlyphOutline::Point to = map(outline.points[k++]);
        add_line(pen.x, pen.y, to.x, to.y);
        pen = to;
        break;
      }
      case GlyphOutline::Op::QuadTo: {
        const GlyphOutline::Point c = map(outline.points[k]), to = map(outline.points[k + 1]);
        k += 2;
        const float dx = pen.x - 2 * c.x + to.x, dy = pen.y - 2 * c.y + to.y;
        const int n = pieces_for(0.25f * std::hypot(dx, dy));
        GlyphOutline::Point prev = pen;
        for (int i = 1; i <= n; ++i) {
          const float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
          const GlyphOutline::Point p{u * u * pen.x + 2 * u * t * c.x + t * t * to.x,
                                      u * u * pen.y + 2 * u * t * c.y + t * t * to.y};
          add_line(prev.x, prev.y, p.x, p.y);
          prev = p;
        }
        pen = to;
        break;
      }
      case GlyphOutline::Op::CubicTo: {
        const GlyphOutline::Point c1 = map(outline.points[k]), c2 = map(outline.points[k + 1]),
                                  to = map(outline.points[k + 2]);
        k += 3;
        const float d1 = std::hypot(pen.x - 2 * c1.x + c2.x, pen.y - 2 * c1.y + c2.y);
        const float d2 = std::hypot(c1.x - 2 * c2.x + to.x, c1.y - 2 * c2.y + to.y);
        const int n = pieces_for(0.75f * std::max(d1, d2));
        GlyphOutline::Point prev = pen;
        for (int i = 1; i <= n; ++i) {
          const float t = static_cast<float>(i) / static_cast<float>(n), u = 1 - t;
          const float a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, e = t * t * t;
          const GlyphOutline::Point p{a * pen.x + b * c1.x + cc * c2.x + e * to.x,
                                      a * pen.y + b * c1.y + cc * c2.y + e * to.y};
          add_line(prev.x, prev.y, p.x, p.y);
          prev = p;
        }
        pen = to;
        break;
      }
    }
  }
  close_contour();
}

std::vector<float> CoverageRaster::coverage() const {
  std::vector<float> out(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  const std::size_t stride = static_cast<std::size_t>(width_) + 2;
  for (int row = 0; row < height_; ++row) {
    float sum = 0;
    const float* cells = cells_.data() + static_cast<std::size_t>(row) * stride;
    float* pixels = out.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
    for (int x = 0; x < width_; ++x) {
      sum += cells[x];
      pixels[x] = std::min(std::abs(sum), 1.0f);
    }
  }
  return out;
}

}  // namespace quobra
