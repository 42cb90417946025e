#include "skin_scenes/scene_canvas.h"

#include "skin_scenes/scene_math.h"

namespace quobra::scenes {

void paint_mask(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float opacity) {
  const std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  for (std::size_t i = 0; i < n; ++i) {
    float a = mask[i] * opacity;
    if (!(a > 0.0f)) continue;
    a = minf(a, 1.0f);
    ScenePixel& p = canvas.pixels[i];
    p.r = p.r + (colour.r - p.r) * a;
    p.g = p.g + (colour.g - p.g) * a;
    p.b = p.b + (colour.b - p.b) * a;
  }
}

void add_light(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float strength) {
  const std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float l = mask[i] * strength;
    if (!(l > 0.0f)) continue;
    ScenePixel& p = canvas.pixels[i];
    p.r = minf(p.r + colour.r * l, 1.0f);
    p.g = minf(p.g + colour.g * l, 1.0f);
    p.b = minf(p.b + colour.b * l, 1.0f);
  }
}

void paint_mask_image(SceneCanvas& canvas, std::span<const float> mask, std::span<const ScenePixel> image) {
  std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  if (image.size() < n) n = image.size();
  for (std::size_t i = 0; i < n; ++i) {
    float a = mask[i];
    if (!(a > 0.0f)) continue;
    a = minf(a, 1.0f);
    ScenePixel& p = canvas.pixels[i];
    const ScenePixel& c = image[i];
    p.r = p.r + (c.r - p.r) * a;
    p.g = p.g + (c.g - p.g) * a;
    p.b = p.b + (c.b - p.b) * a;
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

// One box pass along rows of `from` into `to`, as running sums: the first
// sum is taken over the clamped samples -n ... n, and each step right drops
// the sample at (position - n) and takes in the one at (position + n + 1).
void box_rows(const std::vector<float>& from, std::vector<float>& to, std::size_t w, std::size_t h,
              std::int64_t n) {
  const float divisor = static_cast<float>(2 * n + 1);
  const auto last = static_cast<std::int64_t>(w) - 1;
  auto clamped = [last](std::int64_t i) { return static_cast<std::size_t>(i < 0 ? 0 : (i > last ? last : i)); };
  for (std::size_t y = 0; y < h; ++y) {
    const float* row = from.data() + y * w;
    float* out = to.data() + y * w;
    float sum = 0.0f;
    for (std::int64_t k = -n; k <= n; ++k) sum += row[clamped(k)];
    out[0] = sum / divisor;
    for (std::int64_t p = 0; p < last; ++p) {
      sum -= row[clamped(p - n)];
      sum += row[clamped(p + n + 1)];
      out[p + 1] = sum / divisor;
    }
  }
}

// The same pass down the columns. All columns advance together row by row,
// which keeps memory access sequential; each column's sums are formed in the
// same order as a column-at-a-time walk, so the values are the same.
void box_columns(const std::vector<float>& from, std::vector<float>& to, std::size_t w, std::size_t h,
                 std::vector<float>& sums, std::int64_t n) {
  const float divisor = static_cast<float>(2 * n + 1);
  const auto last = static_cast<std::int64_t>(h) - 1;
  auto clamped = [last](std::int64_t i) { return static_cast<std::size_t>(i < 0 ? 0 : (i > last ? last : i)); };
  sums.assign(w, 0.0f);
  for (std::int64_t k = -n; k <= n; ++k) {
    const float* row = from.data() + clamped(k) * w;
    for (std::size_t x = 0; x < w; ++x) sums[x] += row[x];
  }
  for (std::size_t x = 0; x < w; ++x) to[x] = sums[x] / divisor;
  for (std::int64_t p = 0; p < last; ++p) {
    const float* leaving = from.data() + clamped(p - n) * w;
    const float* entering = from.data() + clamped(p + n + 1) * w;
    float* out = to.data() + static_cast<std::size_t>(p + 1) * w;
    for (std::size_t x = 0; x < w; ++x) {
      sums[x] -= leaving[x];
      sums[x] += entering[x];
      out[x] = sums[x] / divisor;
    }
  }
}

}  // namespace

CoverageMask blur_mask(const CoverageMask& a, float radius) {
  CoverageMask out = a;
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
