#pragma once
// Outline of a rounded rectangle as a closed list of points, for the window's
// filled meshes (skinned panels, buttons, the background renderer).

#include <vector>

#include "skin_scenes/scene_point.h"

namespace quobra::scenes {

// An axis-aligned rectangle with y growing downwards.
struct SceneRect {
  float min_x = 0;
  float min_y = 0;
  float max_x = 0;
  float max_y = 0;
};

// Returns the outline clockwise on screen from the right end of the top edge:
// 11 points per corner at 9-degree steps when the radius (held to 0 ... half
// the smaller side; NaN counts as that half) is at least 0.5, else one point
// per corner: 44 or 4 points. Pure; never fails.
std::vector<ScenePoint> rounded_rect_points(const SceneRect& rect, float radius);

}  // namespace quobra::scenes
