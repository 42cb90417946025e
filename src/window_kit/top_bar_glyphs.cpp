/*
 * Builds each glyph from painter primitives placed by offsets from the button centre, with y
 * growing downwards. Strokes take their colour as given; the faint fills of the sun and moon go
 * through glyph_at_alpha first. Curves become point lists in arc_points, drawn as polylines or,
 * for the moon, as a mesh with a closed outline. Nothing is kept between calls, and later shapes
 * lie over earlier ones.
 */
#include "window_kit/top_bar_glyphs.h"

#include <array>
#include <cmath>
#include <vector>

#include "window_kit/toolkit_colour.h"

namespace quobra {

using toolkit::Rgba8;
using toolkit::Stroke;
using toolkit::Vec2;

namespace {

// Points of an arc at equal angle steps, both ends included.
std::vector<Vec2> arc_points(Vec2 centre, float radius, float from, float to, int steps) {
  std::vector<Vec2> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  for (int i = 0; i <= steps; ++i) {
    // Worked out from i rather than added up step by step, so rounding does not build up along the
    // arc. steps is the divisor and must be at least 1.
    float angle = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
  }
  return points;
}

void segment(toolkit::Painter& painter, Vec2 c, Vec2 from, Vec2 to, float width, Rgba8 colour) {
  painter.line_segment(c + from, c + to, Stroke{width, colour});
}

// The moon is drawn in a 24-point design box scaled to the button.
Vec2 moon_point(Vec2 c, Vec2 design) { return {c.x + 0.62f * (design.x - 12), c.y + 0.62f * (design.y - 12)}; }

}  // namespace

// For example, a channel of 60 at alpha 120 is 127.5 straight, rounded to 128; at a new alpha of
// 55 it is stored as 28.
Rgba8 glyph_at_alpha(Rgba8 colour, std::uint8_t alpha) {
  // Back to straight colour first, so the hue survives a dim glyph colour.
  auto straight = [&](std::uint8_t v) -> std::uint8_t {
    // Alpha 0 holds no hue to recover and would mean a division by zero.
    if (colour.a == 0) return 0;
    return static_cast<std::uint8_t>(std::min(255.0f, std::round(static_cast<float>(v) * 255.0f / colour.a)));
  };
  return toolkit_colour_at_alpha(skin::Rgba8{straight(colour.r), straight(colour.g), straight(colour.b), 255}, alpha);
}

void paint_close_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 g) {
  segment(painter, c, {-5, -5}, {5, 5}, 1.4f, g);
  segment(painter, c, {-5, 5}, {5, -5}, 1.4f, g);
}

void paint_minimise_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 g) { segment(painter, c, {-5, 0}, {5, 0}, 1.4f, g); }

void paint_about_glyph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, Vec2 c, Rgba8 g) {
  painter.stroke_circle(c, 7.5f, Stroke{1.2f, g});
  auto letter = ctx.layout_line("i", toolkit::FontId{"ui", 11});
  Vec2 size = letter->size;
  painter.text(*letter, {c.x - size.x / 2, c.y + 0.5f - size.y / 2}, g);
}

void paint_switch_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 g, Rgba8 badge, const skin::Palette& palette) {
  painter.stroke_circle(c, 7.5f, Stroke{1.2f, g});
  segment(painter, c, {0, 3.8f}, {0, -3.8f}, 1.4f, g);
  std::array<Vec2, 3> head{c + Vec2{-2.6f, -1.3f}, c + Vec2{0, -3.8f}, c + Vec2{2.6f, -1.3f}};
  painter.polyline(head, Stroke{1.4f, g});
  // Painted after the ring because the two overlap: the badge's centre is about 8.5 from c and its
  // edge reaches in to about 4.9, inside the ring's 7.5.
  painter.fill_circle(c + Vec2{6, 6}, 3.6f, badge);
  Rgba8 on_badge = toolkit_colour(palette.accent_fg);
  segment(painter, c, {4.6f, 6}, {7.4f, 6}, 1.0f, on_badge);
  std::array<Vec2, 3> arrow{c + Vec2{6.4f, 5}, c + Vec2{7.4f, 6}, c + Vec2{6.4f, 7}};
  painter.polyline(arrow, Stroke{1.0f, on_badge});
}

void paint_sound_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 g, bool sounds_on) {
  std::array<Vec2, 6> speaker{c + Vec2{-7.5f, -2.5f}, c + Vec2{-5, -2.5f}, c + Vec2{-1.5f, -5.5f},
                              c + Vec2{-1.5f, 5.5f},  c + Vec2{-5, 2.5f},  c + Vec2{-7.5f, 2.5f}};
  painter.fill_polygon(speaker, g);
  if (sounds_on) {
    for (float radius : {3.6f, 6.6f}) painter.polyline(arc_points(c + Vec2{-1, 0}, radius, -0.9f, 0.9f, 52), Stroke{1.3f, g});
  } else {
    segment(painter, c, {1, -3}, {6, 3}, 1.3f, g);
    segment(painter, c, {1, 3}, {6, -3}, 1.3f, g);
  }
}

void paint_sun_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 g) {
  painter.fill_circle(c, 3.4f, glyph_at_alpha(g, 70));
  painter.stroke_circle(c, 3.4f, Stroke{1.3f, g});
  for (int i = 0; i < 8; ++i) {
    float angle = static_cast<float>(i) * static_cast<float>(M_PI) / 4;
    Vec2 dir{std::cos(angle), std::sin(angle)};
    segment(painter, c, dir * 5.6f, dir * 7.6f, 1.3f, g);
  }
}

void paint_moon_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 g) {
  // Both horns lie 8 units from both centres, the radius used below, so the two arcs meet there.
  // Moving a horn means moving the centres with it.
  const Vec2 horn_a{20, 14.5f}, horn_b{9.5f, 4};
  const Vec2 outer_centre{16.8565f, 7.1435f}, inner_centre{12.6435f, 11.3565f};
  auto angle_of = [](Vec2 centre, Vec2 p) { return std::atan2(p.y - centre.y, p.x - centre.x); };
  // Each edge runs from horn a to horn b the way that passes its middle point.
  auto edge = [&](Vec2 centre, Vec2 through) {
    float from = angle_of(centre, horn_a), to = angle_of(centre, horn_b), mid = angle_of(centre, through);
    auto between = [](float a, float b, float m) {
      float span = std::remainder(b - a, 2 * static_cast<float>(M_PI));
      float part = std::remainder(m - a, 2 * static_cast<float>(M_PI));
      return (span >= 0) == (part >= 0) && std::abs(part) <= std::abs(span);
    };
    float span = std::remainder(to - from, 2 * static_cast<float>(M_PI));
    // Takes the long way round when the short one misses the middle point. The outer edge goes
    // from about 67° to -157°: the short way is +136°, but the middle point is at -45°, so the
    // span becomes -224°. The inner edge passes -45° on its short way of -136° and keeps it.
    if (!between(from, to, mid)) span = span >= 0 ? span - 2 * static_cast<float>(M_PI) : span + 2 * static_cast<float>(M_PI);
    std::vector<Vec2> points = arc_points(centre, 8, from, from + span, 16);
    for (Vec2& p : points) p = moon_point(c, p);
    return points;
  };
  std::vector<Vec2> outer = edge(outer_centre, {22.51f, 1.49f});
  std::vector<Vec2> inner = edge(inner_centre, {18.30f, 5.70f});

  toolkit::Mesh fill;
  Rgba8 tint = glyph_at_alpha(g, 55);
  for (std::size_t i = 0; i < outer.size(); ++i) {
    fill.vertices.push_back({outer[i], {0, 0}, tint});
    fill.vertices.push_back({inner[i], {0, 0}, tint});
  }
  // Both edges have 17 points, so the vertices alternate outer and inner up to index 33. Each k
  // makes a quad of two triangles, and k = 30 uses the last four; changing the 16 steps means
  // changing this bound too.
  for (std::uint32_t k = 0; k <= 30; k += 2) fill.indices.insert(fill.indices.end(), {k, k + 1, k + 2, k + 1, k + 3, k + 2});
  painter.mesh(fill);

  std::vector<Vec2> outline = outer;
  // The inner edge is added backwards, from horn b to horn a, so the outline runs round the
  // crescent without crossing itself.
  outline.insert(outline.end(), inner.rbegin(), inner.rend());
  painter.closed_path(outline, Stroke{1.3f, g});
}

void paint_palette_glyph(toolkit::Painter& painter, Vec2 c, Rgba8 g, const skin::Palette& palette) {
  // The sweep is 0.6 radians short of a full turn. The gap, from 0.35 to 0.95 at the lower right,
  // is where the small ring sits, at about 0.75.
  painter.polyline(arc_points(c, 7, 0.95f, 0.95f + 5.68319f, 163), Stroke{1.3f, g});
  painter.stroke_circle(c + Vec2{3.2f, 3.0f}, 1.6f, Stroke{1.1f, g});
  const std::array<std::pair<float, skin::Rgba8>, 3> dots{
      {{-3.2f, palette.accent_soft}, {-1.5f, palette.icon_img}, {0.2f, palette.icon_arc}}};
  for (const auto& [angle, colour] : dots)
    painter.fill_circle(c + Vec2{4 * std::cos(angle), 4 * std::sin(angle)}, 1.7f, toolkit_colour(colour));
}

}  // namespace quobra
