#pragma once
// What every scene starts and ends with: the vertical colour gradient under
// everything, the vignette and film grain over everything, and the seeded
// star field of the night scenes.

#include <cstdint>
#include <span>
#include <string_view>

#include "skin_scenes/scene_canvas.h"

namespace quobra::scenes {

struct GradientStop {
  float position;          // fraction of the height, 0 at the top
  std::string_view colour;  // "#rrggbb"
};

// Writes every pixel; stops may come in any order (equal positions keep
// theirs), at least two.
void fill_vertical_gradient(SceneCanvas& canvas, std::span<const GradientStop> stops);

// Darkens with the square of the distance from the centre, to 1 - s at the
// corners.
void add_vignette(SceneCanvas& canvas, float strength);

// Fixed per-pixel noise in -a ... a, clamped to 0 ... 1.
std::uint32_t grain_hash(std::uint32_t x, std::uint32_t y);
float grain_noise(std::uint32_t x, std::uint32_t y);
void add_grain(SceneCanvas& canvas, float amplitude);

// Number of stars scatter_stars draws: the budget for 280,000 pixels scaled
// by area, at least 8 and at most the budget.
std::uint32_t star_count(std::size_t w, std::size_t h, std::uint32_t budget);
void scatter_stars(SceneCanvas& canvas, std::uint32_t budget, std::uint64_t seed, float brightness, float size);

}  // namespace quobra::scenes
