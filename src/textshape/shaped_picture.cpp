/*
 * Turns a shaped run into an 8-bit coverage picture and, on request, into RGBA pixels. The run's
 * extents fix the canvas size first; each glyph outline is then scaled, rasterised in its own
 * clipped box and added to a shared float canvas, which is rounded to bytes once at the end.
 */
#include "textshape/shaped_picture.h"

#include <algorithm>
#include <cmath>

#include "textshape/coverage_raster.h"
#include "textshape/font_faces.h"

namespace quobra {

namespace {

// canvas_side adds twice this as its literal 4, so the two must change together.
constexpr float kMargin = 2;

// An extent of 10.2 gives 11 + 4 = 15. Negative or non-finite extents give 4, and the cap is
// applied in float, before the cast, so a huge extent cannot overflow int.
int canvas_side(float extent) {
  const float pixels = std::isfinite(extent) ? std::ceil(std::max(extent, 0.0f)) : 0.0f;
  return static_cast<int>(std::min(pixels, static_cast<float>(kMaxPictureSide - 4))) + 4;
}

}  // namespace

PictureSize coverage_picture_size(const ShapedRun& run) {
  return {canvas_side(run.width), canvas_side(run.ascent + run.descent)};
}

CoveragePicture render_coverage_picture(const ShapedRun& run, float pixel_size) {
  CoveragePicture picture;
  const PictureSize size = coverage_picture_size(run);
  picture.width = size.width;
  picture.height = size.height;
  std::vector<float> canvas(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 0.0f);
  for (const ShapedGlyph& glyph : run.glyphs) {
    const GlyphOutline outline = face_glyph_outline(glyph.face, glyph.glyph);
    if (outline.empty()) continue;
    const float scale = pixel_size / face_metrics(glyph.face).units_per_em;
    // The baseline lies run.ascent below the top margin. Outline y grows upwards and canvas y
    // downwards, hence the subtractions below.
    const float origin_x = glyph.x + kMargin, origin_y = glyph.y + run.ascent + kMargin;
    // The glyph's pixel box, from its control points (which enclose it).
    float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (GlyphOutline::Point p : outline.points) {
      min_x = std::min(min_x, origin_x + p.x * scale);
      max_x = std::max(max_x, origin_x + p.x * scale);
      min_y = std::min(min_y, origin_y - p.y * scale);
      max_y = std::max(max_y, origin_y - p.y * scale);
    }
    // With no usable point the box keeps its inverted infinities and is skipped here.
    if (!(min_x <= max_x && min_y <= max_y)) continue;
    // Only the part of the box on the canvas is rasterised.
    const float left = std::max(std::floor(min_x), 0.0f), top = std::max(std::floor(min_y), 0.0f);
    const float right = std::min(std::ceil(max_x), static_cast<float>(picture.width));
    const float bottom = std::min(std::ceil(max_y), static_cast<float>(picture.height));
    // Glyphs wholly off the canvas stop here, before the casts and a raster of no or negative
    // size.
    if (right <= left || bottom <= top) continue;
    const int box_x = static_cast<int>(left), box_y = static_cast<int>(top);
    CoverageRaster raster(static_cast<int>(right - left), static_cast<int>(bottom - top));
    // The origin is made relative to the clipped box, matching the box_x and box_y offsets used
    // when adding back.
    raster.add_outline(outline, scale, origin_x - left, origin_y - top);
    const std::vector<float> coverage = raster.coverage();
    for (int y = 0; y < raster.height(); ++y) {
      float* row = canvas.data() + static_cast<std::size_t>(box_y + y) * static_cast<std::size_t>(picture.width);
      const float* from = coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.width());
      for (int x = 0; x < raster.width(); ++x) row[box_x + x] = std::min(row[box_x + x] + from[x], 1.0f);
    }
  }
  picture.values.resize(canvas.size());
  // Half coverage, 127.5, rounds to 128.
  for (std::size_t i = 0; i < canvas.size(); ++i)
    picture.values[i] = static_cast<std::uint8_t>(std::clamp(std::round(canvas[i] * 255.0f), 0.0f, 255.0f));
  return picture;
}

// Both steps need the same pixel_size, or outlines would not match their advances.
CoveragePicture shape_and_render(std::string_view text, FontKind kind, float pixel_size) {
  return render_coverage_picture(shape_text_run(text, kind, pixel_size), pixel_size);
}

std::vector<std::uint8_t> white_rgba(const CoveragePicture& picture) {
  std::vector<std::uint8_t> rgba(picture.values.size() * 4);
  for (std::size_t i = 0; i < picture.values.size(); ++i)
    std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(4 * i), 4, picture.values[i]);
  return rgba;
}

}  // namespace quobra
