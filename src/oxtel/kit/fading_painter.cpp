/*
 * Forwards each drawing call to the wrapped painter with its colours scaled by one fixed opacity,
 * leaving positions, sizes and textures as they are. Shapes fade one by one, not as a flattened
 * picture, so overlapping ones can show through each other part-way.
 */
#include "oxtel/kit/fading_painter.h"

#include <algorithm>
#include <cmath>

namespace quobra {

// std::clamp lets NaN through and rounding it to an integer has no defined result, so NaN becomes
// 0, fully transparent.
FadingPainter::FadingPainter(toolkit::Painter& inner, float opacity)
    : inner_(inner), opacity_(std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f)) {}

toolkit::Rgba8 FadingPainter::faded(toolkit::Rgba8 c, float opacity) {
  // The result fits a byte only for an opacity of 0 to 1. The constructor ensures that for fade,
  // but direct callers of faded must keep to it themselves. 200 at 0.5 gives 100.
  auto f = [opacity](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(static_cast<float>(v) * opacity)); };
  // All four channels shrink together because the colour is premultiplied; scaling alpha alone
  // would leave it too bright for its coverage.
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

void FadingPainter::fill_rounded_rect(const toolkit::Rect& rect, std::uint8_t radius, toolkit::Rgba8 fill) {
  inner_.fill_rounded_rect(rect, radius, fade(fill));
}
void FadingPainter::stroke_rounded_rect(const toolkit::Rect& rect, std::uint8_t radius, const toolkit::Stroke& stroke,
                                        toolkit::StrokeSide side) {
  inner_.stroke_rounded_rect(rect, radius, fade(stroke), side);
}
void FadingPainter::fill_circle(toolkit::Vec2 centre, float radius, toolkit::Rgba8 fill) {
  inner_.fill_circle(centre, radius, fade(fill));
}
void FadingPainter::stroke_circle(toolkit::Vec2 centre, float radius, const toolkit::Stroke& stroke) {
  inner_.stroke_circle(centre, radius, fade(stroke));
}
void FadingPainter::line_segment(toolkit::Vec2 from, toolkit::Vec2 to, const toolkit::Stroke& stroke) {
  inner_.line_segment(from, to, fade(stroke));
}
void FadingPainter::polyline(std::span<const toolkit::Vec2> points, const toolkit::Stroke& stroke) {
  inner_.polyline(points, fade(stroke));
}
void FadingPainter::closed_path(std::span<const toolkit::Vec2> points, const toolkit::Stroke& stroke) {
  inner_.closed_path(points, fade(stroke));
}
void FadingPainter::fill_polygon(std::span<const toolkit::Vec2> points, toolkit::Rgba8 fill) {
  inner_.fill_polygon(points, fade(fill));
}
void FadingPainter::mesh(const toolkit::Mesh& mesh) {
  // Colours sit in the vertices and the caller's mesh is const, so each call fades a full copy.
  toolkit::Mesh copy = mesh;
  for (auto& v : copy.vertices) v.colour = fade(v.colour);
  inner_.mesh(copy);
}
void FadingPainter::image(const toolkit::TextureHandle& texture, const toolkit::Rect& rect, const toolkit::Rect& uv,
                          toolkit::Rgba8 tint) {
  inner_.image(texture, rect, uv, fade(tint));
}
void FadingPainter::text(const toolkit::TextLayout& layout, toolkit::Vec2 top_left, toolkit::Rgba8 colour) {
  inner_.text(layout, top_left, fade(colour));
}

}  // namespace quobra
