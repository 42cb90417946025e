#pragma once
// A point or vector in 32-bit floats: canvas fractions for scene shapes and
// bolt lines, points (or pixels) for outlines the window fills.

namespace quobra::scenes {

struct ScenePoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const ScenePoint&, const ScenePoint&) = default;
};

}  // namespace quobra::scenes
