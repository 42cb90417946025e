/*
 * Strokes one list of arc points several times, the faint glows from widest to narrowest and then
 * the solid ring on top, so the glow builds up towards the line.
 */
#include "window_kit/progress_ring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "skin/skin_registry.h"
#include "util/saturating_cast.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {

namespace {

// The colour's hue at that alpha (premultiplied in, premultiplied out).
toolkit::Rgba8 at_alpha(toolkit::Rgba8 c, std::uint8_t alpha) {
  // Scaling needs the straight colour; adding 127 rounds to nearest, so 255 at alpha 10 gives 2677
  // / 255 = 10.
  const auto s = toolkit::unpremultiply(c);
  auto f = [alpha](std::uint8_t v) { return static_cast<std::uint8_t>((v * alpha + 127) / 255); };
  return {f(s[0]), f(s[1]), f(s[2]), alpha};
}

}  // namespace

std::vector<toolkit::Vec2> arc_points(toolkit::Vec2 centre, float radius, float from, float to) {
  // Half a turn gives 90 steps and so 91 points; the cap of 1e6 below bounds the allocation for
  // huge angles.
  const double turns = std::abs(static_cast<double>(to) - from) / (2 * std::numbers::pi) * 180;
  // A whole number of steps stays whole despite the float angles.
  const std::size_t n = std::max<std::size_t>(2, saturating_cast<std::size_t>(std::ceil(std::min(turns, 1e6) - 1e-3)));
  std::vector<toolkit::Vec2> points;
  points.reserve(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(n);
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return points;
}

void paint_progress_ring(toolkit::Painter& painter, toolkit::Vec2 centre, float radius, float fraction,
                         toolkit::Rgba8 colour) {
  // Negated because comparisons with NaN are false, so NaN returns here too.
  if (!(fraction > 0)) return;
  const float f = std::min(fraction, 1.0f);
  constexpr float pi = std::numbers::pi_v<float>;
  // With y down, -pi / 2 is the top; a fraction of 0.25 ends at angle 0, the right.
  const auto points = arc_points(centre, radius, -pi / 2, f * 2 * pi - pi / 2);
  const float strength = skin::current_palette().glow_strength;
  const struct {
    float width;
    std::uint8_t alpha;
  } passes[] = {{30, 10}, {20, 22}, {13, 45}};
  for (const auto& pass : passes) {
    const toolkit::Rgba8 glow = glow_scaled(at_alpha(colour, pass.alpha), strength);
    painter.polyline(points, {glow == toolkit::kTransparent ? 0.0f : pass.width, glow});
  }
  painter.polyline(points, {colour == toolkit::kTransparent ? 0.0f : 9.0f, colour});
  if (f < 1) {
    painter.fill_circle(points.front(), 4.5f, colour);
    painter.fill_circle(points.back(), 4.5f, colour);
  }
}

}  // namespace quobra
