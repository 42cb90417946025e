#pragma once
// The picture of a scene skin's window background: the scene painted at a
// bounded size, then softened (68 % blur, 32 % detail, two small cross
// blurs) and covered with a glass veil of the skin's background colour, so
// that text and controls stay readable over it. Pure; any thread.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "toolkit/rgba8.h"
#include "toolkit/texture.h"

namespace quobra {

struct CanvasSize {
  std::uint32_t width = 1, height = 1;
  friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// The scene canvas for a picture of pw × ph pixels: the longer side at most
// 1400, never below 1 × 1.
CanvasSize scene_canvas_size(std::uint32_t pw, std::uint32_t ph);

// Box-blur radius of the soft focus: 16 points, but no more than an eighth of
// the shorter side, and at least 2.
int soft_focus_radius(float pixels_per_point, CanvasSize canvas);

// Red, green, blue floats on the 0..255 scale, row by row.
using RgbFloats = std::vector<float>;

// Every pixel the mean of itself and its four neighbours, edges clamped.
RgbFloats soften_cross(std::uint32_t rows, std::uint32_t columns, const RgbFloats& pixels);

// The veil's weight at pixel column i, row j of a cw × ch canvas: 0.88 at the
// middle, 42 % down; 0.58 in the bottom corners; up to 0.12 more near the top.
float glass_veil_weight(std::uint32_t i, std::uint32_t j, CanvasSize canvas);

// A scene painter: fills a zero-initialised canvas of red, green, blue floats
// (0 black, 1 full) of the given size.
using ScenePainter = std::function<void(std::vector<float>& rgb, std::uint32_t width, std::uint32_t height)>;

// The whole pipeline: canvas, painting, quantising, soft focus, cross blurs,
// veil in `veil` (its rgb bytes), and opaque RGBA bytes out.
toolkit::RgbaImage render_scene_background(const ScenePainter& paint, std::uint32_t pw, std::uint32_t ph,
                                           float pixels_per_point, toolkit::Rgba8 veil);

}  // namespace quobra
