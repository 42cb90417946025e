#pragma once
// Layers that follow a ridge line (y per sample, spread evenly over the
// width): the rock face below it with haze and snow, warm rim light under
// the slopes that fall toward the right, soft horizontal haze bands, and
// rows of small firs standing on it. Ridges of fewer than two samples paint
// nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "skin_scenes/scene_canvas.h"

namespace quobra::scenes {

struct MountainRange {
  std::uint32_t snow = 0;  // 1 paints snow, anything else none
  float snow_line = 0;
  std::vector<float> ridge;
  std::string_view rock_dark, rock_light, snow_lit, snow_shade;
  std::optional<std::string_view> haze;
  std::uint32_t seed = 0;
  float haze_amount = 0, steep_snow = 0, rock_contrast = 0, snow_depth = 0;
};

// The ridge at each of w columns, interpolated between samples, and its
// slope (positive where it falls toward the right), as the layers use them.
std::vector<float> ridge_tops(std::span<const float> ridge, std::size_t w);
std::vector<float> ridge_slopes(std::span<const float> tops);

void paint_mountain_range(SceneCanvas& canvas, const MountainRange& range);
void ridge_rim_light(SceneCanvas& canvas, std::span<const float> ridge, std::string_view colour, float strength,
                     float near_falloff, float far_falloff, float glow);
void haze_band(SceneCanvas& canvas, std::string_view colour, float y0, float y1, float opacity, float edge);

// Trees stood on a w x h canvas: the count for 280,000 pixels scaled by
// area, at least six, never more than the count.
std::uint32_t conifer_count(std::size_t w, std::size_t h, std::uint32_t count);

// Returns how many trees were stood on the ridge.
std::uint32_t paint_conifers(SceneCanvas& canvas, std::span<const float> ridge, std::uint32_t count,
                             std::uint64_t seed, SceneColour colour, float size);

}  // namespace quobra::scenes
