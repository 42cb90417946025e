/*
 * Turns a painted scene into an opaque background picture: the canvas is rounded to whole byte
 * values, box-blurred along rows and then columns, mixed with part of the sharp version, smoothed
 * twice more and blended towards the veil colour. Between the stages go float buffers on the
 * 0..255 scale, and bytes return only in the last loop. The filters read the nearest edge pixel
 * for positions outside the picture, so the borders do not darken.
 */
#include "window_kit/scene_background.h"

#include <algorithm>
#include <cmath>

#include "util/saturating_cast.h"

namespace quobra {
namespace {

// Box filter of 2r + 1 taps along each row, nearest edge pixel outside: a
// running sum per row and channel.
RgbFloats blur_rows(const RgbFloats& in, std::uint32_t w, std::uint32_t h, int r) {
  RgbFloats out(in.size());
  const float taps = static_cast<float>(2 * r + 1);
  const std::int64_t last = static_cast<std::int64_t>(w) - 1;
  for (std::uint32_t y = 0; y < h; ++y) {
    const float* row = &in[std::size_t{y} * w * 3];
    float* dst = &out[std::size_t{y} * w * 3];
    for (int c = 0; c < 3; ++c) {
      auto at = [&](std::int64_t x) { return row[std::clamp<std::int64_t>(x, 0, last) * 3 + c]; };
      double sum = 0;
      // The window around x = 0: with r = 2 it covers -2..2, and pixel 0 counts three times.
      for (std::int64_t t = -r; t <= r; ++t) sum += at(t);
      for (std::int64_t x = 0; x <= last; ++x) {
        dst[x * 3 + c] = static_cast<float>(sum / taps);
        // Moves the window on to x + 1: one pixel enters, one leaves, so the cost per pixel does
        // not grow with r.
        sum += at(x + r + 1) - at(x - r);
      }
    }
  }
  return out;
}

// The same along each column, all columns at once so rows are read in order.
RgbFloats blur_columns(const RgbFloats& in, std::uint32_t w, std::uint32_t h, int r) {
  RgbFloats out(in.size());
  const float taps = static_cast<float>(2 * r + 1);
  const std::int64_t last = static_cast<std::int64_t>(h) - 1;
  const std::size_t stride = std::size_t{w} * 3;
  auto row = [&](std::int64_t y) { return &in[static_cast<std::size_t>(std::clamp<std::int64_t>(y, 0, last)) * stride]; };
  // One running sum per column and channel, moved down a row at a time.
  std::vector<double> sums(stride, 0.0);
  for (std::int64_t t = -r; t <= r; ++t) {
    const float* src = row(t);
    for (std::size_t k = 0; k < stride; ++k) sums[k] += src[k];
  }
  for (std::int64_t y = 0; y <= last; ++y) {
    float* dst = &out[static_cast<std::size_t>(y) * stride];
    const float* entering = row(y + r + 1);
    const float* leaving = row(y - r);
    for (std::size_t k = 0; k < stride; ++k) {
      dst[k] = static_cast<float>(sums[k] / taps);
      sums[k] += static_cast<double>(entering[k]) - leaving[k];
    }
  }
  return out;
}

std::uint8_t to_byte_0_255(float v) {
  if (!(v >= 0)) return 0;  // NaN and negatives
  // Capped before the cast, since converting a float beyond the byte's range is undefined; 255.5
  // truncates to 255.
  return static_cast<std::uint8_t>(std::min(v, 255.0f) + 0.5f);
}

}  // namespace

CanvasSize scene_canvas_size(std::uint32_t pw, std::uint32_t ph) {
  // A side of 0 becomes 1, which keeps the division below finite.
  pw = std::max<std::uint32_t>(pw, 1);
  ph = std::max<std::uint32_t>(ph, 1);
  // Only ever shrinks: 2800 x 1000 gets 0.5 and becomes 1400 x 500, while 800 x 600 stays as it
  // is.
  const float s = std::min(1400.0f / static_cast<float>(std::max(pw, ph)), 1.0f);
  return {std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(static_cast<float>(pw) * s)),
          std::max<std::uint32_t>(1, saturating_round<std::uint32_t>(static_cast<float>(ph) * s))};
}

int soft_focus_radius(float ppp, CanvasSize canvas) {
  const int a = saturating_round<int>(16.0f * ppp);
  const int b = static_cast<int>(std::min(canvas.width, canvas.height) / 8);
  // Both sides have the floor of 2, so the smaller one keeps it too. At 2 pixels per point on 1400
  // x 200, 32 is cut to 200 / 8 = 25.
  return std::min(std::max(a, 2), std::max(b, 2));
}

RgbFloats soften_cross(std::uint32_t rows, std::uint32_t columns, const RgbFloats& in) {
  RgbFloats out(in.size());
  auto at = [&](std::int64_t y, std::int64_t x, int c) {
    // A corner pixel stands in for its two missing neighbours, so it counts three times out of
    // five.
    y = std::clamp<std::int64_t>(y, 0, rows - 1);
    x = std::clamp<std::int64_t>(x, 0, columns - 1);
    return in[static_cast<std::size_t>((y * columns + x) * 3 + c)];
  };
  for (std::int64_t y = 0; y < rows; ++y)
    for (std::int64_t x = 0; x < columns; ++x)
      for (int c = 0; c < 3; ++c)
        out[static_cast<std::size_t>((y * columns + x) * 3 + c)] =
            (at(y, x, c) + at(y - 1, x, c) + at(y + 1, x, c) + at(y, x - 1, c) + at(y, x + 1, c)) / 5.0f;
  return out;
}

float glass_veil_weight(std::uint32_t i, std::uint32_t j, CanvasSize canvas) {
  // Pixel centres as fractions of the canvas, so the veil keeps its shape at any size.
  const float x = (static_cast<float>(i) + 0.5f) / static_cast<float>(canvas.width);
  const float y = (static_cast<float>(j) + 0.5f) / static_cast<float>(canvas.height);
  // Fades linearly from 0.12 at the top edge to nothing 22 % down; y = 0.11 gives 0.06.
  const float top = std::clamp((0.22f - y) / 0.22f, 0.0f, 1.0f) * 0.12f;
  const float dx = (x - 0.5f) / 0.52f, dy = (y - 0.42f) / 0.55f;
  // Clamped at 0 outside the ellipse, because a negative base with the exponent 1.2 would give
  // NaN.
  const float v = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
  // The shares are at most 0.3, 0.58 and 0.12, so the weight does not pass 1 beyond rounding.
  return std::pow(v, 1.2f) * 0.3f + 0.58f + top;
}

toolkit::RgbaImage render_scene_background(const ScenePainter& paint, std::uint32_t pw, std::uint32_t ph, float ppp,
                                           toolkit::Rgba8 veil) {
  const CanvasSize size = scene_canvas_size(pw, ph);
  const std::uint32_t w = size.width, h = size.height;
  std::vector<float> canvas(std::size_t{w} * h * 3, 0.0f);
  // The painter must leave the vector at w * h * 3 floats: the later buffers take its size, while
  // the loops index by w and h.
  paint(canvas, w, h);

  RgbFloats sharp(canvas.size());
  for (std::size_t k = 0; k < canvas.size(); ++k) {
    float v = canvas[k];
    // NaN is caught first because clamp would let it through to the byte conversion; 0.5 becomes
    // 128.
    sharp[k] = std::isnan(v) ? 0.0f : static_cast<float>(static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f));
  }
  const int r = soft_focus_radius(ppp, size);
  RgbFloats blurred = blur_columns(blur_rows(sharp, w, h, r), w, h, r);
  // Brings back 32 % of the detail: blurred 100 and sharp 200 give 132.
  for (std::size_t k = 0; k < sharp.size(); ++k) blurred[k] = blurred[k] + 0.32f * (sharp[k] - blurred[k]);
  RgbFloats soft = soften_cross(h, w, soften_cross(h, w, blurred));

  const float tint[3] = {static_cast<float>(veil.r), static_cast<float>(veil.g), static_cast<float>(veil.b)};
  toolkit::RgbaImage out{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::uint32_t j = 0; j < h; ++j)
    for (std::uint32_t i = 0; i < w; ++i) {
      // At weight 0.88, a soft value of 200 under a tint of 20 gives 24 + 17.6 = 41.6, stored as
      // 42.
      const float weight = glass_veil_weight(i, j, size);
      const std::size_t p = std::size_t{j} * w + i;
      for (int c = 0; c < 3; ++c)
        out.pixels[p * 4 + static_cast<std::size_t>(c)] = to_byte_0_255((1 - weight) * soft[p * 3 + static_cast<std::size_t>(c)] + weight * tint[c]);
      out.pixels[p * 4 + 3] = 255;
    }
  return out;
}

}  // namespace quobra
