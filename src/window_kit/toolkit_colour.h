#pragma once
// Palette colours at another alpha: a colour "at alpha N" keeps its hue with
// a new alpha. (Palette and painter share one colour type; `toolkit_colour`
// only marks where a palette colour is handed to the painter.)

#include "skin/palette.h"
#include "toolkit/rgba8.h"

namespace quobra {

constexpr toolkit::Rgba8 toolkit_colour(skin::Rgba8 c) { return c; }

// Each colour channel becomes (alpha / 255) × channel + 0.5, truncated, and
// the alpha becomes the given one (as palette colours are premultiplied).
constexpr toolkit::Rgba8 toolkit_colour_at_alpha(skin::Rgba8 c, std::uint8_t alpha) {
  auto scale = [alpha](std::uint8_t v) {
    return static_cast<std::uint8_t>(static_cast<float>(alpha) / 255.0f * static_cast<float>(v) + 0.5f);
  };
  return {scale(c.r), scale(c.g), scale(c.b), alpha};
}

}  // namespace quobra
