#pragma once
// The toolkit's colour form: four bytes, red, green and blue premultiplied by
// alpha, blended in gamma space. Screens hand colours to the painter only in
// this form, so a half-transparent fill means the same thing everywhere.

#include <array>
#include <cstdint>

#include "util/rgba8.h"

namespace quobra::toolkit {

using Rgba8 = quobra::Rgba8;

inline constexpr Rgba8 kOpaqueWhite{255, 255, 255, 255};

// An opaque colour written as 0xRRGGBB, as the fixed colours of flags and
// glyphs are given.
constexpr Rgba8 opaque_rgb(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb), 255};
}
inline constexpr Rgba8 kTransparent{0, 0, 0, 0};

// The straight-alpha bytes of a premultiplied colour, rounded to nearest.
// Alpha 0 has no colour of its own and gives (0, 0, 0, 0); a channel above its
// alpha (not a valid premultiplied value) saturates at 255.
constexpr std::array<std::uint8_t, 4> unpremultiply(Rgba8 c) {
  if (c.a == 0) return {0, 0, 0, 0};
  auto channel = [&](std::uint8_t v) -> std::uint8_t {
    unsigned s = (v * 255u + c.a / 2u) / c.a;
    return static_cast<std::uint8_t>(s > 255u ? 255u : s);
  };
  return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

}  // namespace quobra::toolkit
