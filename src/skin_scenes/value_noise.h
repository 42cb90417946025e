#pragma once
// Seeded value noise for the landscape scenes: an integer hash on a lattice,
// interpolated with the smoothstep curve and summed over octaves; height
// profiles across the canvas width, 2-D fields of canvas size, and the
// filled silhouette under a profile. Only + - x / and floor touch floats and
// the hash is unsigned 32-bit arithmetic, so the values are the same on
// every machine; every constant decides the picture.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "skin_scenes/scene_canvas.h"

namespace quobra::scenes {

// Lattice value in 0 ... 1 of cell (x, y) for a seed and an octave; the
// cell indices wrap as unsigned 32-bit numbers.
float value_hash(std::int32_t x, std::int32_t y, std::uint32_t seed, std::uint32_t octave);

// The lattice cell of a coordinate: floor(u) as a signed 32-bit number,
// saturating, NaN giving 0. Its neighbour is the next cell, wrapping.
std::int32_t noise_cell_index(float u);

// n samples across, the sample j at (j + 0.5) / n of the width; values in
// 0 ... 1. An octave count of 0 gives zeros.
std::vector<float> noise_profile(std::size_t n, std::uint32_t base, std::uint32_t octaves, std::uint32_t seed);

// The noise folded about the middle of its 2nd ... 98th percentile range:
// sharp peaks, rounded valleys.
std::vector<float> ridge_profile(std::size_t n, std::uint32_t base, std::uint32_t octaves, std::uint32_t seed);

// Fields of w x h values in 0 ... 1, row-major. noise_field keeps the cells
// square in pixels; noise_field_xy takes the cells down on their own.
std::vector<float> noise_field(std::size_t w, std::size_t h, std::uint32_t base, std::uint32_t octaves,
                               std::uint32_t seed);
std::vector<float> noise_field_xy(std::size_t w, std::size_t h, std::uint32_t base_across, std::uint32_t base_down,
                                  std::uint32_t octaves, std::uint32_t seed);
// noise_field's values inside `region` only, zeros elsewhere: for a field
// that only a shape's box uses.
std::vector<float> noise_field_in(std::size_t w, std::size_t h, const MaskBox& region, std::uint32_t base,
                                  std::uint32_t octaves, std::uint32_t seed);

// Fills under the profile (y per sample, spread over the full width) with
// a gradient that runs over the whole canvas height, hard-edged. Fewer than
// two samples paint nothing.
void fill_silhouette(SceneCanvas& canvas, std::span<const float> profile, std::string_view top_colour,
                     std::string_view bottom_colour);

}  // namespace quobra::scenes
