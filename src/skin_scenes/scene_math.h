#pragma once
// Small float helpers shared by the scene primitives. Everything stays in
// 32-bit floats; the libm calls are the float ones.

#include <math.h>

#include <cstddef>
#include <cstdint>

#include "util/saturating_cast.h"

namespace quobra::scenes {

inline float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float minf(float a, float b) { return b < a ? b : a; }
inline float maxf(float a, float b) { return a < b ? b : a; }

// Hermite edge from e0 to e1 (e0 may be the larger, giving a falling edge);
// a near-zero span is replaced by 1e-9 of its sign so it never divides by 0.
inline float smoothstep(float e0, float e1, float v) {
  float span = e1 - e0;
  if (fabsf(span) < 1e-9f) span = span < 0.0f ? -1e-9f : 1e-9f;
  const float t = clamp01((v - e0) / span);
  return t * t * (3.0f - 2.0f * t);
}

// The smoothstep curve of a weight already in 0 ... 1.
inline float smooth_curve(float t) { return t * t * (3.0f - 2.0f * t); }

inline float fract(float v) { return v - floorf(v); }

inline float as_float(std::size_t n) { return static_cast<float>(n); }

// Centre of pixel column (or row) i as a fraction of the side.
inline float pixel_centre(std::size_t i, float side) { return (static_cast<float>(i) + 0.5f) / side; }

// Whole pixels from max(floor(a), 0) up to, not including, min(ceil(b), limit).
struct PixelSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

inline PixelSpan pixel_span(float a, float b, std::size_t limit) {
  const std::int64_t lo = saturating_cast<std::int64_t>(floorf(a));
  const std::int64_t hi = saturating_cast<std::int64_t>(ceilf(b));
  const auto top = static_cast<std::int64_t>(limit);
  PixelSpan span;
  span.begin = static_cast<std::size_t>(lo < 0 ? 0 : (lo > top ? top : lo));
  span.end = static_cast<std::size_t>(hi < 0 ? 0 : (hi > top ? top : hi));
  if (span.end < span.begin) span.end = span.begin;
  return span;
}

}  // namespace quobra::scenes
