#pragma once
// Paints a stack of background layers into an opaque RGBA picture, entirely
// on the CPU, following the style-sheet gradient model: gradient lines
// through the tile's centre, radial extents, conic angles clockwise from the
// top and the usual colour-stop fix-up. The window background renderer
// uploads the picture as a texture and caches it, so this runs only when the
// size or the skin changes. Pure, any thread; it does not fail.

#include <cstdint>
#include <vector>

#include "skin/css_background.h"
#include "skin/palette.h"

namespace quobra::skin {

struct BackgroundArea {
  float width_points = 0, height_points = 0;  // the area in points (W, H)
  int width_pixels = 0, height_pixels = 0;    // the picture (pw, ph)
  float pixels_per_point = 1;                 // p
};

// pw x ph pixels, row by row, four bytes each (red, green, blue, 255), with
// bg under all layers; layers[0] is the top one. An area with no pixels (or
// a non-positive or non-finite pixel density) gives an empty picture.
std::vector<std::uint8_t> rasterize_background(const std::vector<BackgroundLayer>& layers, Rgba8 bg,
                                               const BackgroundArea& area);

// Rasterising costs about one step per layer and pixel. A picture whose
// cost (layers x pixels) passes this budget is rasterised at a lower pixel
// density that fits it, at least one pixel a side, and stretched over its
// area by the caller: a skin of thousands of gradient layers then costs a
// tenth of a second and a blurred picture instead of half a minute. The
// budget is about what the built-in skins cost at twice their window size
// (a few layers over 1060 x 560 points at 2 pixels per point), so none of
// them is ever drawn smaller.
inline constexpr std::uint64_t kLayerPixelBudget = 24ull << 20;

// The area to rasterise `layer_count` layers of `area` in within the budget:
// the area itself when it fits, else fewer pixels at a lower density.
BackgroundArea bounded_background_area(std::size_t layer_count, const BackgroundArea& area);

// The resolved stop positions of a gradient, as fractions of its length
// (exposed for tests): first and last always resolved, never decreasing.
std::vector<float> resolve_stop_positions(const std::vector<ColorStop>& stops, float stop_length);

// The radii (rx, ry) of a radial gradient in a tile of tw x th points.
std::pair<float, float> radial_radii(const RadialGeometry& radial, float tw, float th);

}  // namespace quobra::skin
