#pragma once
// The image predictor's payload: one plane per colour byte (green
// subtracted from blue and red for 24 and 32 bits per pixel), each byte
// replaced by its difference from the median edge detector's prediction,
// the planes in order, then the row padding of every row.

#include <algorithm>
#include <cstdint>

namespace quobra {

// Prediction from the left (a), upper (b) and upper-left (d) neighbours of
// an interior byte.
inline std::uint8_t med_predict(std::uint8_t a, std::uint8_t b, std::uint8_t d) {
  const std::uint8_t lo = std::min(a, b), hi = std::max(a, b);
  if (d >= hi) return lo;
  if (d <= lo) return hi;
  return static_cast<std::uint8_t>(a + b - d);
}

// The prediction of plane byte (x, y) of a plane w bytes wide.
inline std::uint8_t med_prediction_at(const std::uint8_t* plane, std::size_t w, std::size_t x, std::size_t y) {
  const std::size_t i = y * w + x;
  if (y == 0) return x == 0 ? 0 : plane[i - 1];
  if (x == 0) return plane[i - w];
  return med_predict(plane[i - 1], plane[i - w], plane[i - w - 1]);
}

}  // namespace quobra
