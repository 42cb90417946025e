#pragma once
// Pieces of the "america" scene that its tests look at.

#include <vector>

#include "skin_scenes/scene_point.h"

namespace quobra::scenes {

// Centres of the small white stars in drawing order (columns outermost).
std::vector<ScenePoint> america_small_star_centres();

}  // namespace quobra::scenes
