#pragma once
// The picture types of the scene painters and the blend rules and mask
// operations every layer goes through.
//
// A painter writes a whole still picture into a SceneCanvas of float RGB
// pixels; it builds single-channel CoverageMasks with the shape, text and
// star primitives, combines them here and blends each finished mask into the
// canvas. Everything is plain 32-bit float arithmetic so that one canvas size
// always gives one picture.

#include <atomic>
#include <cstddef>
#include <span>
#include <vector>

#include "skin_scenes/scene_colour.h"

namespace quobra::scenes {

struct ScenePixel {
  float r = 0;
  float g = 0;
  float b = 0;
};

// Row-major float RGB picture, top row first; pixel (x, y) is element
// y * width + x. Owned by whoever renders the scene; a painter only writes it.
struct SceneCanvas {
  SceneCanvas(std::size_t w, std::size_t h)
      : width(w ? w : 1), height(h ? h : 1), pixels(width * height) {}

  std::size_t width;
  std::size_t height;
  std::vector<ScenePixel> pixels;
};

// The rectangle of a mask outside which every value is zero: columns
// x0 <= x < x1, rows y0 <= y < y1. Empty when either range is.
struct MaskBox {
  std::size_t x0 = 0;
  std::size_t y0 = 0;
  std::size_t x1 = 0;
  std::size_t y1 = 0;

  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool operator==(const MaskBox&) const = default;
};

// The smallest box holding both; the common part of both.
MaskBox unite(const MaskBox& a, const MaskBox& b);
MaskBox intersect(const MaskBox& a, const MaskBox& b);

// Single-channel coverage of one canvas size (0 uncovered ... 1 covered),
// row-major like the canvas. Also used as a plain value field, whose values
// need not stay within 1 (add_light accepts either).
//
// A mask knows the box its non-zero values lie in, and every operation below
// works inside the boxes only, so a small shape costs its own area and not
// the canvas's. The buffers come zeroed from a pool of this thread and go
// back to it with only their box cleared (release_mask_buffers() empties
// the pool). Writing through at() or writable_values() widens the box to the
// whole mask; primitives that know their extent widen it with cover() and
// write with cell().
class CoverageMask {
 public:
  CoverageMask(std::size_t w, std::size_t h);
  CoverageMask(const CoverageMask& other);
  CoverageMask(CoverageMask&& other) noexcept;
  CoverageMask& operator=(const CoverageMask& other);
  CoverageMask& operator=(CoverageMask&& other) noexcept;
  ~CoverageMask();

  float at(std::size_t x, std::size_t y) const { return values_[y * width + x]; }
  float& at(std::size_t x, std::size_t y) {
    box_ = whole();
    return values_[y * width + x];
  }
  const std::vector<float>& values() const { return values_; }
  std::span<float> writable_values() {
    box_ = whole();
    return values_;
  }

  const MaskBox& box() const { return box_; }
  MaskBox whole() const { return {0, 0, width, height}; }
  // Widens the box to hold `extra` (clipped to the mask).
  void cover(const MaskBox& extra);
  // A value inside box(); writing outside it breaks the mask.
  float& cell(std::size_t x, std::size_t y) { return values_[y * width + x]; }
  // All values for writing inside box() (the same promise as cell()).
  std::span<float> cells() { return values_; }
  // Every value zero again, at the cost of the box.
  void clear();
  // Shrinks the box to the values that are not zero.
  void tighten();

  std::size_t width;
  std::size_t height;

 private:
  void give_back();

  std::vector<float> values_;
  MaskBox box_;
};

// Frees the pooled mask buffers of the calling thread (a finished scene).
void release_mask_buffers();

// Where a scene being painted may be given up: making a mask, and blending
// or blurring one. Once the stop flag watched on this thread (ScenePaintStop,
// scene_painters.h) is set, each of them throws ScenePaintStopped, which
// paint_scene catches; the exception never leaves this library.
struct ScenePaintStopped {};
void scene_stop_point();
// The flag watched on this thread (none: never stop); ScenePaintStop sets it.
void watch_scene_stop(const std::atomic<bool>* stop);
const std::atomic<bool>* watched_scene_stop();

using ValueField = CoverageMask;

// A mask of the canvas's size, all zero.
inline CoverageMask blank_mask(const SceneCanvas& canvas) { return CoverageMask(canvas.width, canvas.height); }

// The blend rules for one pixel: paint moves it the coverage a (clamped to
// 1) of the way to the colour, light adds colour x l with the sum held to 1.
// Coverage or light not above 0 leaves the pixel alone.
inline void paint_pixel(ScenePixel& p, SceneColour colour, float a) {
  if (!(a > 0.0f)) return;
  if (a > 1.0f) a = 1.0f;
  p.r = p.r + (colour.r - p.r) * a;
  p.g = p.g + (colour.g - p.g) * a;
  p.b = p.b + (colour.b - p.b) * a;
}
inline void light_pixel(ScenePixel& p, SceneColour colour, float l) {
  if (!(l > 0.0f)) return;
  const float r = p.r + colour.r * l;
  const float g = p.g + colour.g * l;
  const float b = p.b + colour.b * l;
  p.r = r < 1.0f ? r : 1.0f;
  p.g = g < 1.0f ? g : 1.0f;
  p.b = b < 1.0f ? b : 1.0f;
}

// Blend rules. The mask (or field) must have as many values as the canvas has
// pixels. Pixels whose effective coverage is not above 0 are left alone.
void paint_mask(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float opacity = 1.0f);
void add_light(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float strength);
void paint_mask_image(SceneCanvas& canvas, std::span<const float> mask, std::span<const ScenePixel> image);

// The same inside the mask's box only: the pixels outside it have coverage
// 0 and stay as they are either way.
void paint_mask(SceneCanvas& canvas, const CoverageMask& mask, SceneColour colour, float opacity = 1.0f);
void add_light(SceneCanvas& canvas, const CoverageMask& mask, SceneColour colour, float strength);
void paint_mask_image(SceneCanvas& canvas, const CoverageMask& mask, std::span<const ScenePixel> image);

// Mask operations on masks of one canvas; the two-operand ones need equal
// value counts and return a mask of the first operand's size.
CoverageMask mask_add(const CoverageMask& a, const CoverageMask& b);
CoverageMask mask_multiply(const CoverageMask& a, const CoverageMask& b);
CoverageMask mask_subtract(const CoverageMask& a, const CoverageMask& b);
CoverageMask constant_mask(const CoverageMask& a, float factor);
void mask_multiply_in_place(CoverageMask& a, const CoverageMask& b);
void mask_max_in_place(CoverageMask& a, const CoverageMask& b);
CoverageMask fade_mask_vertical(const CoverageMask& a, float y0, float y1);

// Three box passes (rows, then columns) of 2n + 1 samples with n the radius
// rounded half away from zero and at least 1, edges repeated; r <= 0 copies.
CoverageMask blur_mask(const CoverageMask& a, float radius);
CoverageMask blur_mask(CoverageMask&& a, float radius);  // blurs in the given buffer

}  // namespace quobra::scenes
