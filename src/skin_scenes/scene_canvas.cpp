#include "skin_scenes/scene_canvas.h"

#include <algorithm>
#include <utility>

#include "skin_scenes/scene_math.h"

namespace quobra::scenes {

void paint_mask(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float opacity) {
  const std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  for (std::size_t i = 0; i < n; ++i) paint_pixel(canvas.pixels[i], colour, mask[i] * opacity);
}

void add_light(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float strength) {
  const std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  for (std::size_t i = 0; i < n; ++i) light_pixel(canvas.pixels[i], colour, mask[i] * strength);
}

void paint_mask_image(SceneCanvas& canvas, std::span<const float> mask, std::span<const ScenePixel> image) {
  std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  if (image.size() < n) n = image.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ScenePixel& c = image[i];
    paint_pixel(canvas.pixels[i], {c.r, c.g, c.b}, mask[i]);
  }
}

namespace {

template <typename Op>
CoverageMask combine(const CoverageMask& a, const CoverageMask& b, Op op) {
  CoverageMask out(a.width, a.height);
  const std::size_t n = a.values.size() < b.values.size() ? a.values.size() : b.values.size();
  for (std::size_t i = 0; i < n; ++i) out.values[i] = op(a.values[i], b.values[i]);
  return out;
}

}  // namespace

CoverageMask mask_add(const CoverageMask& a, const CoverageMask& b) {
  return combine(a, b, [](float x, float y) { return clamp01(x + y); });
}

CoverageMask mask_multiply(const CoverageMask& a, const CoverageMask& b) {
  return combine(a, b, [](float x, float y) { return clamp01(x * y); });
}

CoverageMask mask_subtract(const CoverageMask& a, const CoverageMask& b) {
  return combine(a, b, [](float x, float y) { return clamp01(x - y); });
}

CoverageMask constant_mask(const CoverageMask& a, float factor) {
  CoverageMask out(a.width, a.height);
  for (std::size_t i = 0; i < a.values.size(); ++i) out.values[i] = clamp01(a.values[i] * factor);
  return out;
}

void mask_multiply_in_place(CoverageMask& a, const CoverageMask& b) {
  const std::size_t n = a.values.size() < b.values.size() ? a.values.size() : b.values.size();
  for (std::size_t i = 0; i < n; ++i) a.values[i] = a.values[i] * b.values[i];
}

void mask_max_in_place(CoverageMask& a, const CoverageMask& b) {
  const std::size_t n = a.values.size() < b.values.size() ? a.values.size() : b.values.size();
  for (std::size_t i = 0; i < n; ++i) a.values[i] = maxf(a.values[i], b.values[i]);
}

CoverageMask fade_mask_vertical(const CoverageMask& a, float y0, float y1) {
  CoverageMask out(a.width, a.height);
  const float h = as_float(a.height);
  for (std::size_t y = 0; y < a.height; ++y) {
    const float k = smoothstep(y0, y1, pixel_centre(y, h));
    for (std::size_t x = 0; x < a.width; ++x) out.at(x, y) = a.at(x, y) * k;
  }
  return out;
}

namespace {

// Running-sum box passes. The sums are formed exactly as a plain walk forms
// them (first sum over the clamped samples -n ... n, then each step right
// drops the sample at position - n and takes in the one at position + n + 1),
// but stretches where the walk only adds and drops zeros are not walked:
// - before the window first reaches a non-zero sample the sum is exactly
//   +0, so those outputs are zeros and the walk starts from +0 just before;
// - once the window has passed the last non-zero sample (and the repeated
//   edge sample is zero too), x - 0 + 0 is x, so the sum and the output no
//   longer change and the last one is repeated.
// Every output is therefore the very value of the full walk.

struct Walk {
  std::int64_t start;  // first output computed by stepping (outputs before it are zeros)
  std::int64_t stop;   // last output computed; later ones repeat it
  bool from_zero;      // start the sum at +0 before output `start`, not with the full first sum
};

// first and last non-zero sample (first > last when there is none) of a
// line of `size` samples, for a box of 2n + 1.
Walk plan_walk(std::int64_t first, std::int64_t last_nonzero, std::int64_t size, std::int64_t n) {
  const std::int64_t last = size - 1;
  Walk walk{0, last, false};
  if (first - n >= 1) {
    walk.start = first - n;
    walk.from_zero = true;
  }
  if (last_nonzero < last && last_nonzero + n + 1 < last) walk.stop = last_nonzero + n + 1;
  return walk;
}

void box_rows(const std::vector<float>& from, std::vector<float>& to, std::size_t w, std::size_t h,
              std::int64_t n) {
  const float divisor = static_cast<float>(2 * n + 1);
  const auto last = static_cast<std::int64_t>(w) - 1;
  auto clamped = [last](std::int64_t i) { return static_cast<std::size_t>(i < 0 ? 0 : (i > last ? last : i)); };
  for (std::size_t y = 0; y < h; ++y) {
    const float* row = from.data() + y * w;
    float* out = to.data() + y * w;
    std::int64_t first = 0;
    while (first <= last && row[first] == 0.0f) ++first;
    if (first > last) {
      std::fill(out, out + w, 0.0f);
      continue;
    }
    std::int64_t final_nonzero = last;
    while (row[final_nonzero] == 0.0f) --final_nonzero;
    const Walk walk = plan_walk(first, final_nonzero, static_cast<std::int64_t>(w), n);
    float sum = 0.0f;
    if (!walk.from_zero) {
      for (std::int64_t k = -n; k <= n; ++k) sum += row[clamped(k)];
      out[0] = sum / divisor;
    }
    std::fill(out, out + walk.start, 0.0f);
    for (std::int64_t p = walk.from_zero ? walk.start - 1 : 0; p < walk.stop; ++p) {
      sum -= row[clamped(p - n)];
      sum += row[clamped(p + n + 1)];
      out[p + 1] = sum / divisor;
    }
    std::fill(out + walk.stop + 1, out + w, out[walk.stop]);
  }
}

// The same pass down the columns. All columns advance together row by row,
// which keeps memory access sequential; each column's sums are formed in the
// same order as a column-at-a-time walk. Columns left of the first non-zero
// value hold only zeros and are written as zeros; the rows are planned as
// one line whose samples are whole rows.
void box_columns(const std::vector<float>& from, std::vector<float>& to, std::size_t w, std::size_t h,
                 std::vector<float>& sums, std::int64_t n) {
  const float divisor = static_cast<float>(2 * n + 1);
  const auto last = static_cast<std::int64_t>(h) - 1;
  auto clamped = [last](std::int64_t i) { return static_cast<std::size_t>(i < 0 ? 0 : (i > last ? last : i)); };
  std::size_t left = w;
  std::int64_t first_row = last + 1;
  std::int64_t final_row = -1;
  for (std::size_t y = 0; y < h; ++y) {
    const float* row = from.data() + y * w;
    std::size_t x = 0;
    while (x < w && row[x] == 0.0f) ++x;
    if (x == w) continue;
    left = x < left ? x : left;
    const auto yy = static_cast<std::int64_t>(y);
    if (first_row > last) first_row = yy;
    final_row = yy;
  }
  if (final_row < 0) {
    std::fill(to.begin(), to.end(), 0.0f);
    return;
  }
  for (std::size_t y = 0; y < h; ++y) std::fill(to.data() + y * w, to.data() + y * w + left, 0.0f);
  const Walk walk = plan_walk(first_row, final_row, static_cast<std::int64_t>(h), n);
  sums.assign(w, 0.0f);
  if (!walk.from_zero) {
    for (std::int64_t k = -n; k <= n; ++k) {
      const float* row = from.data() + clamped(k) * w;
      for (std::size_t x = left; x < w; ++x) sums[x] += row[x];
    }
    for (std::size_t x = left; x < w; ++x) to[x] = sums[x] / divisor;
  }
  for (std::int64_t q = 0; q < walk.start; ++q) {
    float* out = to.data() + static_cast<std::size_t>(q) * w;
    std::fill(out + left, out + w, 0.0f);
  }
  for (std::int64_t p = walk.from_zero ? walk.start - 1 : 0; p < walk.stop; ++p) {
    const float* leaving = from.data() + clamped(p - n) * w;
    const float* entering = from.data() + clamped(p + n + 1) * w;
    float* out = to.data() + static_cast<std::size_t>(p + 1) * w;
    for (std::size_t x = left; x < w; ++x) {
      sums[x] -= leaving[x];
      sums[x] += entering[x];
      out[x] = sums[x] / divisor;
    }
  }
  const float* held = to.data() + static_cast<std::size_t>(walk.stop) * w;
  for (std::int64_t q = walk.stop + 1; q <= last; ++q) {
    float* out = to.data() + static_cast<std::size_t>(q) * w;
    std::copy(held + left, held + w, out + left);
  }
}

}  // namespace

CoverageMask blur_mask(const CoverageMask& a, float radius) { return blur_mask(CoverageMask(a), radius); }

CoverageMask blur_mask(CoverageMask&& a, float radius) {
  CoverageMask out = std::move(a);
  if (!(radius > 0.0f)) return out;
  std::int64_t n = saturating_round<std::int64_t>(radius);
  if (n < 1) n = 1;
  // A box wider than twice the side sees only repeated edge values beyond
  // it; the cap keeps absurd radii from looping for ever without changing
  // any radius a scene uses.
  const auto side = static_cast<std::int64_t>(a.width > a.height ? a.width : a.height);
  if (n > 4 * side + 64) n = 4 * side + 64;
  std::vector<float> scratch(out.values.size());
  std::vector<float> sums;
  for (int pass = 0; pass < 3; ++pass) {
    box_rows(out.values, scratch, out.width, out.height, n);
    box_columns(scratch, out.values, out.width, out.height, sums, n);
  }
  return out;
}

}  // namespace quobra::scenes
