#pragma once
// The white coverage picture of a shaped line: a 2-pixel margin on every
// side, each glyph's outline filled by exact area coverage and the coverages
// of overlapping glyphs added (clamped at full). This is what a shaped label
// uploads as its texture.

#include <cstdint>
#include <string_view>
#include <vector>

#include "textshape/text_shaper.h"

namespace quobra {

// Canvases are bounded on both sides: a label wider than a texture can be is
// cut at the right, so an outside name of any length cannot claim unbounded
// memory.
inline constexpr int kMaxPictureSide = 16384;

struct CoveragePicture {
  int width = 0, height = 0;        // pixels
  std::vector<std::uint8_t> values;  // width x height, row by row, 0 to 255
};

// The size in pixels of the picture render_coverage_picture makes of a run,
// without painting it: how wide a shaped label is drawn.
struct PictureSize {
  int width = 0, height = 0;
};
PictureSize coverage_picture_size(const ShapedRun& run);

// Renders a run shaped at pixel_size (the em size it was shaped with).
CoveragePicture render_coverage_picture(const ShapedRun& run, float pixel_size);

// Shapes and renders in one step.
CoveragePicture shape_and_render(std::string_view text, FontKind kind, float pixel_size);

// Premultiplied white: each value v becomes the pixel (v, v, v, v).
std::vector<std::uint8_t> white_rgba(const CoveragePicture& picture);

}  // namespace quobra
