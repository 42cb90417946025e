#pragma once
// Pieces of the "moon" scene that its tests look at.

#include <array>

#include "skin_scenes/scene_point.h"

namespace quobra::scenes {

struct Crater {
  ScenePoint centre;
  float size;  // radius, a fraction of each side
};

// The sixteen craters in drawing order.
std::array<Crater, 16> moon_craters();

// Alpha of a moon cloud band at its densest: clouds never cover the sky
// fully.
inline constexpr float kMoonCloudAlpha = 0.94f;

}  // namespace quobra::scenes
