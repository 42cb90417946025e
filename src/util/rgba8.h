#pragma once
// A colour as four bytes: red, green and blue premultiplied by alpha. The one
// form a skin's palette resolves to and the window painter draws with, so a
// palette colour is handed to the painter as it is.

#include <cstdint>

namespace quobra {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend constexpr bool operator==(const Rgba8&, const Rgba8&) = default;
};

}  // namespace quobra
