#pragma once
// The scenes' built-in 5 x 7 dot-matrix font: 59 glyphs for the codes 32
// (space) to 90 (Z), written as soft masks or as glowing neon straight into
// a canvas. Small letters draw as capitals; anything else outside the table
// draws the question mark. No line breaks, no kerning.

#include <array>
#include <cstdint>
#include <string_view>

#include "skin_scenes/scene_canvas.h"

namespace quobra::scenes {

// The seven rows (top first) of the glyph for one Unicode character; bit 4
// of a row is the leftmost dot.
std::array<std::uint8_t, 7> glyph_rows(char32_t character);

// Text at (x, y), the top-left of the first glyph in canvas fractions; size
// is one dot cell as a fraction of the canvas height (at least 0.05 pixels).
// Each character advances six cells. Invalid UTF-8 bytes draw as "?".
CoverageMask bitmap_text_mask(std::size_t w, std::size_t h, std::string_view text, float x, float y, float size);

// The text with a wide and a tight halo of the colour and a core whitened
// 55 %, painted into the canvas.
void neon_text_mask(SceneCanvas& canvas, std::string_view text, SceneColour colour, float x, float y, float size,
                    float glow_radius, float glow_strength);

}  // namespace quobra::scenes
