#pragma once
// The small vector glyphs of the archiver's top-bar buttons, drawn afresh
// every frame around a button centre in fixed point sizes (they do not follow
// a skin's corner scale). Each takes the glyph colour its button chose; the
// switch badge and the palette dots keep palette colours of their own.

#include "skin/palette.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

void paint_close_glyph(toolkit::Painter& painter, toolkit::Vec2 centre, toolkit::Rgba8 glyph);
void paint_minimise_glyph(toolkit::Painter& painter, toolkit::Vec2 centre, toolkit::Rgba8 glyph);
void paint_about_glyph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, toolkit::Vec2 centre,
                       toolkit::Rgba8 glyph);
void paint_switch_glyph(toolkit::Painter& painter, toolkit::Vec2 centre, toolkit::Rgba8 glyph, toolkit::Rgba8 badge,
                        const skin::Palette& palette);
void paint_sound_glyph(toolkit::Painter& painter, toolkit::Vec2 centre, toolkit::Rgba8 glyph, bool sounds_on);
void paint_sun_glyph(toolkit::Painter& painter, toolkit::Vec2 centre, toolkit::Rgba8 glyph);
void paint_moon_glyph(toolkit::Painter& painter, toolkit::Vec2 centre, toolkit::Rgba8 glyph);
void paint_palette_glyph(toolkit::Painter& painter, toolkit::Vec2 centre, toolkit::Rgba8 glyph,
                         const skin::Palette& palette);

// A premultiplied colour with a new alpha: its hue at that strength.
toolkit::Rgba8 glyph_at_alpha(toolkit::Rgba8 colour, std::uint8_t alpha);

}  // namespace quobra
