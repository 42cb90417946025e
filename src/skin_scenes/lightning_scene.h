#pragma once
// Pieces of the "lightning" scene that its tests look at.

#include <cstddef>
#include <cstdint>

namespace quobra::scenes {

// Rain streaks on a w x h canvas: the budget of 420 for 280,000 pixels
// scaled by area, held to 20 ... 420.
std::uint32_t rain_streak_count(std::size_t w, std::size_t h);

// The band factor of a storm cloud layer at row centre y (0 ... 1 of the
// height): where it is 0 the layer paints nothing.
float cloud_band(float top, float bottom, float y);

}  // namespace quobra::scenes
