#include "skin/palette.h"

#include <cmath>

#include "util/saturating_cast.h"

namespace quobra::skin {
namespace {

std::uint8_t channel_byte(float v) {
  if (v < 0) return 0;
  if (v > 1) return 255;
  // NaN lands on 0 here.
  const int rounded = saturating_round<int>(v * 255.0f);
  return static_cast<std::uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

// The toolkit premultiplies in gamma space with exactly this formula (its
// table holds these values), so a colour we hand over matches its own.
std::uint8_t premultiplied(std::uint8_t alpha, std::uint8_t channel) {
  const float value = static_cast<float>(alpha) / 255.0f * static_cast<float>(channel) + 0.5f;
  return saturating_cast<std::uint8_t>(value);
}

}  // namespace

Rgba8 to_rgba8(const CssColor& color) {
  const std::uint8_t r = channel_byte(color.r), g = channel_byte(color.g), b = channel_byte(color.b);
  const std::uint8_t a = channel_byte(color.a);
  if (a == 0) return {0, 0, 0, 0};
  if (a == 255) return {r, g, b, 255};
  return {premultiplied(a, r), premultiplied(a, g), premultiplied(a, b), a};
}

}  // namespace quobra::skin
