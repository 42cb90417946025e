#pragma once
// Anti-aliased filling of outlines by exact area coverage: every line segment
// adds the signed area it sweeps to the cells it crosses, and a running sum
// along each row turns those into coverage. The result for each pixel is the
// fraction of it inside the outline (non-zero fill, summed areas clamped at
// 1), with no hinting and no gamma.

#include <cstdint>
#include <vector>

#include "textshape/font_faces.h"

namespace quobra {

// Coverage of one rectangle of pixels; single-threaded, owns its cells.
class CoverageRaster {
 public:
  // Width and height in pixels; both are clamped to at least 0.
  CoverageRaster(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // One edge, in pixel coordinates of this raster (y downwards). Parts
  // outside the rectangle are clipped away.
  void add_line(float x0, float y0, float x1, float y1);

  // Adds a glyph outline given in font units (y upwards), scaled by
  // scale and placed with its origin at (origin_x, origin_y).
  void add_outline(const GlyphOutline& outline, float scale, float origin_x, float origin_y);

  // The coverage of each pixel, row by row, 0 to 1.
  std::vector<float> coverage() const;

 private:
  void add_clipped_line(float x0, float y0, float x1, float y1);

  int width_, height_;
  std::vector<float> cells_;  // (width + 2) per row: the sweep may touch one cell past the edge
};

}  // namespace quobra
