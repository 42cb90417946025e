/*
 * Computes premultiplied colours and paints the two skinned shapes as triangle meshes. Both shapes
 * are fans: vertex 0 is the centre, the outline follows from vertex 1, and a last triangle joins
 * the final outline vertex back to the first. The colour lies in the vertices, so the fade or
 * gradient comes from blending across each triangle, and each shape reaches the painter as a
 * single mesh.
 */
#include "window_kit/skinned_primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "skin/skin_registry.h"
#include "skin_scenes/rounded_rect_points.h"
#include "util/saturating_cast.h"

namespace quobra {
namespace {

// Rounds before it clamps, and the rounding saturates, so a huge value ends at 255 instead of
// overflowing the int: 254.6 gives 255 and -3 gives 0.
std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::clamp(saturating_round<int>(v), 0, 255)); }

}  // namespace

toolkit::Rgba8 with_alpha(skin::Rgba8 c, std::uint8_t alpha) {
  // The product is an int, so it cannot overflow a byte, and adding 127 rounds the division to the
  // nearest: 155 at alpha 128 is (19840 + 127) / 255 = 78.
  auto scale = [alpha](std::uint8_t v) { return static_cast<std::uint8_t>((v * alpha + 127) / 255); };
  return {scale(c.r), scale(c.g), scale(c.b), alpha};
}

toolkit::Rgba8 glow_scaled(toolkit::Rgba8 colour, float g) {
  // NaN counts as below 1; black keeps its strength whatever the skin.
  if (g >= 1 || !(colour.r || colour.g || colour.b)) return colour;
  // Adding 0.5 before the cut to an int rounds half up: 5 at strength 0.5 is 2.5 + 0.5 = 3. A
  // negative strength ends at 0 through the clamp.
  auto scale = [g](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(saturating_cast<int>(static_cast<float>(v) * g + 0.5f), 0, 255));
  };
  return {scale(colour.r), scale(colour.g), scale(colour.b), scale(colour.a)};
}

std::uint8_t corner_radius_byte(float v) { return byte_of(v); }

void paint_glow_disc(toolkit::Painter& painter, toolkit::Rgba8 colour, toolkit::Vec2 centre, float radius) {
  paint_glow_disc(painter, colour, centre, radius, skin::current_palette().glow_strength);
}

void paint_glow_disc(toolkit::Painter& painter, toolkit::Rgba8 colour, toolkit::Vec2 centre, float radius,
                     float g) {
  colour = glow_scaled(colour, g);
  // A weak glow can also round away to nothing: alpha 30 at strength 0.01 is 0.3, which becomes 0,
  // and no mesh is sent.
  if (colour.a == 0) return;
  // 72 rim points stand 5 degrees apart, giving 73 vertices and 72 triangles with the centre.
  constexpr std::uint32_t kRim = 72;
  toolkit::Mesh mesh;
  mesh.vertices.reserve(kRim + 1);
  mesh.vertices.push_back({centre, {0, 0}, colour});
  for (std::uint32_t k = 0; k < kRim; ++k) {
    const float angle = static_cast<float>(k) / kRim * 2 * std::numbers::pi_v<float>;
    mesh.vertices.push_back(
        {{centre.x + std::cos(angle) * radius, centre.y + std::sin(angle) * radius}, {0, 0}, toolkit::kTransparent});
  }
  for (std::uint32_t k = 1; k < kRim; ++k) mesh.indices.insert(mesh.indices.end(), {0, k, k + 1});
  // Closes the circle; without it the wedge between the last rim point and the first would stay
  // open.
  mesh.indices.insert(mesh.indices.end(), {0, kRim, 1});
  painter.mesh(mesh);
}

void paint_gradient_rect(toolkit::Painter& painter, const toolkit::Rect& rect, toolkit::Rgba8 top,
                         toolkit::Rgba8 bottom, float corner_radius) {
  auto outline = scenes::rounded_rect_points({rect.min.x, rect.min.y, rect.max.x, rect.max.y}, corner_radius);
  const float height = rect.height();
  auto colour_at = [&](float y) {
    // A rectangle without height gives NaN here, and so transparent vertices.
    const float t = std::clamp((y - rect.min.y) / height, 0.0f, 1.0f);
    auto mix = [t](std::uint8_t a, std::uint8_t b) {
      return byte_of(static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * t);
    };
    return toolkit::Rgba8{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), mix(top.a, bottom.a)};
  };
  toolkit::Mesh mesh;
  mesh.vertices.reserve(outline.size() + 1);
  const toolkit::Vec2 centre = rect.centre();
  // The centre takes the colour of its own height, halfway between top and bottom, so the fan's
  // triangles agree with a straight vertical gradient.
  mesh.vertices.push_back({centre, {0, 0}, colour_at(centre.y)});
  for (const auto& p : outline) mesh.vertices.push_back({{p.x, p.y}, {0, 0}, colour_at(p.y)});
  const auto n = static_cast<std::uint32_t>(outline.size());
  for (std::uint32_t k = 1; k < n; ++k) mesh.indices.insert(mesh.indices.end(), {0, k, k + 1});
  mesh.indices.insert(mesh.indices.end(), {0, n, 1});
  painter.mesh(mesh);
}

}  // namespace quobra
