#pragma once
// Pieces of the "cs" scene that its tests look at.

#include <array>
#include <optional>

#include "skin_scenes/scene_point.h"
#include "skin_scenes/scene_rng.h"

namespace quobra::scenes {

// One stain candidate of the "cs" scene: two draws place it, and a candidate
// away from the edges is skipped there; a drawn stain takes eight more draws
// (its size and seven radii) and gives its seven outline points.
std::optional<std::array<ScenePoint, 7>> next_cs_stain(SceneRng& rng);

}  // namespace quobra::scenes
