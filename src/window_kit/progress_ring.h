#pragma once
// The thick progress ring of both windows' progress views: an arc from the
// top, clockwise, over a soft glow, with round caps until it closes.
// Window thread, while painting.

#include <vector>

#include "toolkit/painter.h"

namespace quobra {

// Points of a circular arc at one step per 2 degrees (at least two steps),
// both ends included; angles in radians, y down, so growing angles run
// clockwise on screen.
std::vector<toolkit::Vec2> arc_points(toolkit::Vec2 centre, float radius, float from, float to);

// Glow strokes 30, 20 and 13 wide (alpha 10, 22, 45, weakened with the
// palette's glow strength), the ring 9 wide in the colour, and caps of
// radius 4.5 while the fraction is below 1. Nothing for a fraction of 0 or
// less (or NaN); above 1 counts as 1.
void paint_progress_ring(toolkit::Painter& painter, toolkit::Vec2 centre, float radius, float fraction,
                         toolkit::Rgba8 colour);

}  // namespace quobra
