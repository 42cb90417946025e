#pragma once
// Skinned painting that needs no interaction: the soft glow disc and the
// rounded rectangle with a vertical two-colour gradient. Both read the
// current palette on every call, so a skin change or preview shows in the
// next frame. Window thread.

#include "skin/palette.h"
#include "toolkit/painter.h"

namespace quobra {

// A palette colour's red, green and blue taken as straight values with a new
// alpha, premultiplied (each channel c × alpha / 255, rounded).
toolkit::Rgba8 with_alpha(skin::Rgba8 colour, std::uint8_t alpha);

// A glow colour under the skin's glow strength: below 1 (NaN too) each byte,
// alpha included, is scaled and rounded half up; black, a shadow, keeps its
// strength.
toolkit::Rgba8 glow_scaled(toolkit::Rgba8 colour, float glow_strength);

// Full colour at the centre fading linearly to nothing at the radius. Under a
// glow strength below 1 coloured glows weaken with it; black shadows keep
// their strength.
void paint_glow_disc(toolkit::Painter& painter, toolkit::Rgba8 colour, toolkit::Vec2 centre, float radius);
// The same with the glow strength given, for callers holding a palette.
void paint_glow_disc(toolkit::Painter& painter, toolkit::Rgba8 colour, toolkit::Vec2 centre, float radius,
                     float glow_strength);

// A corner radius of v points as the byte the painter takes: rounded half away
// from zero and clamped to 0..255 (NaN gives 0).
std::uint8_t corner_radius_byte(float v);

void paint_gradient_rect(toolkit::Painter& painter, const toolkit::Rect& rect, toolkit::Rgba8 top,
                         toolkit::Rgba8 bottom, float corner_radius);

}  // namespace quobra
