#pragma once
// Lightning bolts: a jagged seeded line, its strokes as core and halo masks,
// and the complete bolt with forks, bluish glows and a white-hot core.

#include <cstdint>
#include <span>
#include <vector>

#include "skin_scenes/scene_canvas.h"
#include "skin_scenes/scene_point.h"

namespace quobra::scenes {

// segments + 1 points from start towards end (canvas fractions). Point 0 is
// the start; the offsets from the straight line are Gaussian, largest in the
// middle, so the last point lies near the end but not on it.
std::vector<ScenePoint> bolt_path(std::uint64_t seed, std::uint32_t segments, ScenePoint start, ScenePoint end,
                                  float jitter, float persistence);

// Raises the core (and the halo, when given) to the capsules of the line's
// segments, thinning along the line by the taper. Fewer than two points
// draw nothing.
void bolt_strokes(std::span<const ScenePoint> line, CoverageMask& core, CoverageMask* halo, float width, float taper);

// Where fork row i (0 ... 3) of a line of n points starts: never at either
// end. Meaningful for n > 2.
std::size_t fork_start_index(std::size_t row, std::size_t n);

// The whole bolt; forks (0 ... 4) are made only for lines of more than two
// points. The intensity scales the glows, not the white core.
void paint_bolt(SceneCanvas& canvas, std::span<const ScenePoint> line, std::uint64_t seed, std::uint32_t forks,
                float width, float taper, float intensity);

}  // namespace quobra::scenes
