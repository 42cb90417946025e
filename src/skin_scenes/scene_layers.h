#pragma once
// The words the painters are written in: shapes made for the canvas at hand,
// "paint C at k" and "add C x k", and per-pixel fields over pixel centres
// X = (column + 0.5) / W, Y = (row + 0.5) / H. Shared by every painter so
// the blending of one scene is the blending of all.

#include <initializer_list>
#include <string_view>

#include "skin_scenes/bitmap_font.h"
#include "skin_scenes/scene_canvas.h"
#include "skin_scenes/scene_math.h"
#include "skin_scenes/shape_masks.h"

namespace quobra::scenes {

inline SceneColour hex(std::string_view text) { return parse_scene_colour(text); }

inline CoverageMask box(const SceneCanvas& c, float x0, float y0, float x1, float y1, float feather) {
  return rounded_box_mask(c.width, c.height, x0, y0, x1, y1, feather);
}
inline CoverageMask ellipse(const SceneCanvas& c, float cx, float cy, float rx, float ry, float feather) {
  return ellipse_mask(c.width, c.height, cx, cy, rx, ry, feather);
}
inline CoverageMask segment(const SceneCanvas& c, float x0, float y0, float x1, float y1, float radius,
                            float feather) {
  return segment_mask(c.width, c.height, x0, y0, x1, y1, radius, feather);
}
inline CoverageMask polygon(const SceneCanvas& c, std::initializer_list<ScenePoint> points, float feather) {
  return polygon_mask(c.width, c.height, std::span<const ScenePoint>(points.begin(), points.size()), feather);
}
inline CoverageMask polygon(const SceneCanvas& c, std::span<const ScenePoint> points, float feather) {
  return polygon_mask(c.width, c.height, points, feather);
}
inline CoverageMask text(const SceneCanvas& c, std::string_view words, float x, float y, float size) {
  return bitmap_text_mask(c.width, c.height, words, x, y, size);
}

// Paint C at k: the mask scaled by k, then clamped to 1 by the blend.
inline void paint(SceneCanvas& c, const CoverageMask& mask, SceneColour colour, float k = 1.0f) {
  paint_mask(c, mask, colour, k);
}
// Add C x k.
inline void add(SceneCanvas& c, const CoverageMask& mask, SceneColour colour, float k) {
  add_light(c, mask, colour, k);
}

// Paint or add one shape straight into the canvas: the same pixels and
// values as blending its full-canvas mask (which leaves every pixel outside
// the shape's range alone), without making that mask.
inline auto painting_into(SceneCanvas& c, SceneColour colour, float k) {
  return [&c, colour, k](std::size_t i, std::size_t j, float m) { paint_pixel(c.pixels[j * c.width + i], colour, m * k); };
}
inline auto lighting_into(SceneCanvas& c, SceneColour colour, float k) {
  return [&c, colour, k](std::size_t i, std::size_t j, float m) { light_pixel(c.pixels[j * c.width + i], colour, m * k); };
}

inline void paint_box(SceneCanvas& c, float x0, float y0, float x1, float y1, float feather, SceneColour colour,
                      float k = 1.0f) {
  visit_box(c.width, c.height, x0, y0, x1, y1, feather, painting_into(c, colour, k));
}
inline void add_box(SceneCanvas& c, float x0, float y0, float x1, float y1, float feather, SceneColour colour,
                    float k) {
  visit_box(c.width, c.height, x0, y0, x1, y1, feather, lighting_into(c, colour, k));
}
inline void paint_ellipse(SceneCanvas& c, float cx, float cy, float rx, float ry, float feather, SceneColour colour,
                          float k = 1.0f) {
  visit_ellipse(c.width, c.height, cx, cy, rx, ry, feather, painting_into(c, colour, k));
}
inline void add_ellipse(SceneCanvas& c, float cx, float cy, float rx, float ry, float feather, SceneColour colour,
                        float k) {
  visit_ellipse(c.width, c.height, cx, cy, rx, ry, feather, lighting_into(c, colour, k));
}
inline void paint_segment(SceneCanvas& c, float x0, float y0, float x1, float y1, float radius, float feather,
                          SceneColour colour, float k = 1.0f) {
  visit_segment(c.width, c.height, x0, y0, x1, y1, radius, feather, painting_into(c, colour, k));
}
inline void add_segment(SceneCanvas& c, float x0, float y0, float x1, float y1, float radius, float feather,
                        SceneColour colour, float k) {
  visit_segment(c.width, c.height, x0, y0, x1, y1, radius, feather, lighting_into(c, colour, k));
}

// A field whose value at every pixel is f(X, Y) at the pixel's centre.
template <typename F>
ValueField pixel_field(const SceneCanvas& c, F f) {
  ValueField field(c.width, c.height);
  const float W = as_float(c.width);
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    const float Y = pixel_centre(j, H);
    for (std::size_t i = 0; i < c.width; ++i) field.at(i, j) = f(pixel_centre(i, W), Y);
  }
  return field;
}

// Every value of the mask multiplied by g(Y) of its row, no clamp.
template <typename G>
void scale_rows(CoverageMask& mask, G g) {
  const float H = as_float(mask.height);
  for (std::size_t j = 0; j < mask.height; ++j) {
    const float k = g(pixel_centre(j, H));
    for (std::size_t i = 0; i < mask.width; ++i) mask.at(i, j) *= k;
  }
}

}  // namespace quobra::scenes
