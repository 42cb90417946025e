#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace quobra {

// Float-to-integer conversion that is defined for every input: NaN gives 0,
// values beyond the target's range give its nearest limit, and everything
// else is truncated toward zero. A plain static_cast of NaN or of an
// out-of-range float is undefined behaviour, and skin and scene values come
// from files (where "nan" and "inf" parse), so every such step goes through
// here.
template <std::integral Int, std::floating_point Float>
constexpr Int saturating_cast(Float value) {
  if (std::isnan(value)) return 0;
  constexpr auto lo = std::numeric_limits<Int>::min();
  constexpr auto hi = std::numeric_limits<Int>::max();
  // The limits of 32- and 64-bit integers are powers of two (less one for the
  // maximum), so comparing against lo and hi + 1 as floats is exact.
  if (value <= static_cast<Float>(lo)) return lo;
  if (value >= static_cast<Float>(hi) + static_cast<Float>(1)) return hi;
  return static_cast<Int>(value);
}

// Rounds halves away from zero (std::round), then saturates as above.
template <std::integral Int, std::floating_point Float>
Int saturating_round(Float value) {
  return saturating_cast<Int>(std::round(value));
}

}  // namespace quobra
