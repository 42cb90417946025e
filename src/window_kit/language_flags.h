#pragma once
// Small flags beside language names, drawn from a few shapes so that they
// scale with their rectangle and need no picture files.

#include <cstdint>

#include "toolkit/painter.h"

namespace quobra {

// The flag of language (taken modulo 10) inside rect, then its border just
// outside rect in a colour that suits the current skin.
void paint_language_flag(toolkit::Painter& painter, const toolkit::Rect& rect, std::uint8_t language);

// One five-pointed star in the Chinese flag's yellow, as a fan mesh.
void paint_flag_star(toolkit::Painter& painter, toolkit::Vec2 centre, float outer_radius);

}  // namespace quobra
