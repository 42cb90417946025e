#include "skin_scenes/scene_canvas.h"

#include <atomic>

#include <algorithm>
#include <utility>

#include "skin_scenes/scene_math.h"

namespace quobra::scenes {

MaskBox unite(const MaskBox& a, const MaskBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

MaskBox intersect(const MaskBox& a, const MaskBox& b) {
  MaskBox out{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  if (out.empty()) return {};
  return out;
}

namespace {

// Zeroed buffers of this thread, handed out to masks and taken back with
// their box cleared, so a mask costs its box and not a full-canvas clear.
// A scene keeps a handful alive at once; more are simply freed.
constexpr std::size_t kPooledBuffers = 8;

std::vector<std::vector<float>>& mask_pool() {
  thread_local std::vector<std::vector<float>> pool;
  return pool;
}

std::vector<float> take_zeroed(std::size_t count) {
  auto& pool = mask_pool();
  for (auto it = pool.begin(); it != pool.end(); ++it) {
    if (it->size() == count) {
      std::vector<float> found = std::move(*it);
      pool.erase(it);
      return found;
    }
  }
  return std::vector<float>(count, 0.0f);
}

template <typename Row>
void for_rows(const MaskBox& box, std::size_t width, Row row) {
  if (box.empty()) return;
  for (std::size_t y = box.y0; y < box.y1; ++y) row(y * width + box.x0, y * width + box.x1);
}

}  // namespace

namespace {
thread_local const std::atomic<bool>* t_stop = nullptr;
}  // namespace

void watch_scene_stop(const std::atomic<bool>* stop) { t_stop = stop; }
const std::atomic<bool>* watched_scene_stop() { return t_stop; }

void scene_stop_point() {
  if (t_stop && t_stop->load(std::memory_order_relaxed)) throw ScenePaintStopped{};
}

void release_mask_buffers() {
  mask_pool().clear();
  mask_pool().shrink_to_fit();
}

CoverageMask::CoverageMask(std::size_t w, std::size_t h)
    : width(w ? w : 1), height(h ? h : 1), values_((scene_stop_point(), take_zeroed(width * height))) {}

CoverageMask::CoverageMask(const CoverageMask& other)
    : width(other.width), height(other.height), values_((scene_stop_point(), take_zeroed(width * height))),
      box_(other.box_) {
  for_rows(box_, width, [&](std::size_t from, std::size_t to) {
    std::copy(other.values_.begin() + static_cast<std::ptrdiff_t>(from),
              other.values_.begin() + static_cast<std::ptrdiff_t>(to), values_.begin() + static_cast<std::ptrdiff_t>(from));
  });
}

CoverageMask::CoverageMask(CoverageMask&& other) noexcept
    : width(other.width), height(other.height), values_(std::move(other.values_)), box_(other.box_) {
  other.box_ = {};
}

CoverageMask& CoverageMask::operator=(const CoverageMask& other) {
  if (this != &other) *this = CoverageMask(other);
  return *this;
}

CoverageMask& CoverageMask::operator=(CoverageMask&& other) noexcept {
  if (this != &other) {
    give_back();
    width = other.width;
    height = other.height;
    values_ = std::move(other.values_);
    box_ = other.box_;
    other.box_ = {};
  }
  return *this;
}

CoverageMask::~CoverageMask() { give_back(); }

void CoverageMask::give_back() {
  if (values_.empty()) return;
  clear();
  auto& pool = mask_pool();
  if (pool.size() < kPooledBuffers) pool.push_back(std::move(values_));
  values_ = {};
}

void CoverageMask::clear() {
  for_rows(box_, width, [&](std::size_t from, std::size_t to) {
    std::fill(values_.begin() + static_cast<std::ptrdiff_t>(from), values_.begin() + static_cast<std::ptrdiff_t>(to), 0.0f);
  });
  box_ = {};
}

void CoverageMask::cover(const MaskBox& extra) {
  box_ = unite(box_, intersect(extra, whole()));
}

void CoverageMask::tighten() {
  MaskBox found{width, height, 0, 0};
  for (std::size_t y = box_.y0; y < box_.y1 && !box_.empty(); ++y) {
    const float* row = values_.data() + y * width;
    std::size_t x = box_.x0;
    while (x < box_.x1 && row[x] == 0.0f) ++x;
    if (x == box_.x1) continue;
    std::size_t last = box_.x1;
    while (row[last - 1] == 0.0f) --last;
    found.x0 = std::min(found.x0, x);
    found.x1 = std::max(found.x1, last);
    found.y0 = std::min(found.y0, y);
    found.y1 = y + 1;
  }
  box_ = found.empty() ? MaskBox{} : found;
}

void paint_mask(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float opacity) {
  scene_stop_point();
  const std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  for (std::size_t i = 0; i < n; ++i) paint_pixel(canvas.pixels[i], colour, mask[i] * opacity);
}

void add_light(SceneCanvas& canvas, std::span<const float> mask, SceneColour colour, float strength) {
  scene_stop_point();
  const std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  for (std::size_t i = 0; i < n; ++i) light_pixel(canvas.pixels[i], colour, mask[i] * strength);
}

void paint_mask_image(SceneCanvas& canvas, std::span<const float> mask, std::span<const ScenePixel> image) {
  scene_stop_point();
  std::size_t n = canvas.pixels.size() < mask.size() ? canvas.pixels.size() : mask.size();
  if (image.size() < n) n = image.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ScenePixel& c = image[i];
    paint_pixel(canvas.pixels[i], {c.r, c.g, c.b}, mask[i]);
  }
}

namespace {

// The mask's box where the mask matches the canvas (it always does for masks
// made for that canvas); otherwise the plain walk over the common values.
bool fits(const SceneCanvas& canvas, const CoverageMask& mask) {
  return mask.width == canvas.width && mask.height == canvas.height;
}

}  // namespace

void paint_mask(SceneCanvas& canvas, const CoverageMask& mask, SceneColour colour, float opacity) {
  scene_stop_point();
  if (!fits(canvas, mask)) return paint_mask(canvas, mask.values(), colour, opacity);
  const std::span<const float> m = mask.values();
  for_rows(mask.box(), mask.width, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) paint_pixel(canvas.pixels[i], colour, m[i] * opacity);
  });
}

void add_light(SceneCanvas& canvas, const CoverageMask& mask, SceneColour colour, float strength) {
  scene_stop_point();
  if (!fits(canvas, mask)) return add_light(canvas, mask.values(), colour, strength);
  const std::span<const float> m = mask.values();
  for_rows(mask.box(), mask.width, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) light_pixel(canvas.pixels[i], colour, m[i] * strength);
  });
}

void paint_mask_image(SceneCanvas& canvas, const CoverageMask& mask, std::span<const ScenePixel> image) {
  scene_stop_point();
  if (!fits(canvas, mask) || image.size() < canvas.pixels.size()) {
    return paint_mask_image(canvas, mask.values(), image);
  }
  const std::span<const float> m = mask.values();
  for_rows(mask.box(), mask.width, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const ScenePixel& c = image[i];
      paint_pixel(canvas.pixels[i], {c.r, c.g, c.b}, m[i]);
    }
  });
}

namespace {

// Element-wise over `box` of the result (the operands are zero outside
// their own boxes, so reading them there is reading zeros).
template <typename Op>
CoverageMask combine(const CoverageMask& a, const CoverageMask& b, const MaskBox& box, Op op) {
  CoverageMask out(a.width, a.height);
  if (a.values().size() != b.values().size()) {
    // Not masks of one canvas: the plain walk over the common values.
    const std::size_t n = std::min(a.values().size(), b.values().size());
    std::span<float> o = out.writable_values();
    for (std::size_t i = 0; i < n; ++i) o[i] = op(a.values()[i], b.values()[i]);
    return out;
  }
  out.cover(box);
  const std::span<float> o = out.cells();
  const std::span<const float> x = a.values();
  const std::span<const float> y = b.values();
  for_rows(out.box(), out.width, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) o[i] = op(x[i], y[i]);
  });
  return out;
}

}  // namespace

CoverageMask mask_add(const CoverageMask& a, const CoverageMask& b) {
  return combine(a, b, unite(a.box(), b.box()), [](float x, float y) { return clamp01(x + y); });
}

CoverageMask mask_multiply(const CoverageMask& a, const CoverageMask& b) {
  return combine(a, b, intersect(a.box(), b.box()), [](float x, float y) { return clamp01(x * y); });
}

CoverageMask mask_subtract(const CoverageMask& a, const CoverageMask& b) {
  return combine(a, b, a.box(), [](float x, float y) { return clamp01(x - y); });
}

CoverageMask constant_mask(const CoverageMask& a, float factor) {
  CoverageMask out(a.width, a.height);
  out.cover(a.box());
  const std::span<float> o = out.cells();
  const std::span<const float> x = a.values();
  for_rows(out.box(), out.width, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) o[i] = clamp01(x[i] * factor);
  });
  return out;
}

void mask_multiply_in_place(CoverageMask& a, const CoverageMask& b) {
  const std::span<const float> y = b.values();
  if (a.values().size() != y.size()) {
    const std::span<float> x = a.writable_values();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) x[i] = x[i] * y[i];
    return;
  }
  // Outside b's box the products are zeros of either sign; they stay inside
  // a's box, which keeps them.
  const std::span<float> cells = a.cells();
  for_rows(a.box(), a.width, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      float& v = cells[i];
      v = v * y[i];
    }
  });
}

void mask_max_in_place(CoverageMask& a, const CoverageMask& b) {
  const std::span<const float> y = b.values();
  if (a.values().size() != y.size()) {
    const std::span<float> x = a.writable_values();
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) x[i] = maxf(x[i], y[i]);
    return;
  }
  a.cover(b.box());
  const std::span<float> cells = a.cells();
  for_rows(a.box(), a.width, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      float& v = cells[i];
      v = maxf(v, y[i]);
    }
  });
}

CoverageMask fade_mask_vertical(const CoverageMask& a, float y0, float y1) {
  CoverageMask out(a.width, a.height);
  out.cover(a.box());
  const MaskBox& box = out.box();
  const float h = as_float(a.height);
  for (std::size_t y = box.y0; y < box.y1; ++y) {
    const float k = smoothstep(y0, y1, pixel_centre(y, h));
    for (std::size_t x = box.x0; x < box.x1; ++x) out.cell(x, y) = a.at(x, y) * k;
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

// One row pass from `from` (non-zero only inside `src`) into `to` (all
// zero); returns the box of what it wrote. Rows outside the box hold only
// zeros and blur to zeros, so they are not walked.
MaskBox box_rows(const float* from, float* to, std::size_t w, const MaskBox& src, std::int64_t n) {
  const float divisor = static_cast<float>(2 * n + 1);
  const auto last = static_cast<std::int64_t>(w) - 1;
  auto clamped = [last](std::int64_t i) { return static_cast<std::size_t>(i < 0 ? 0 : (i > last ? last : i)); };
  MaskBox written{w, 0, w, 0};
  bool any = false;
  for (std::size_t y = src.y0; y < src.y1; ++y) {
    const float* row = from + y * w;
    float* out = to + y * w;
    auto first = static_cast<std::int64_t>(src.x0);
    const auto end = static_cast<std::int64_t>(src.x1);
    while (first < end && row[first] == 0.0f) ++first;
    if (first == end) continue;
    std::int64_t final_nonzero = end - 1;
    while (row[final_nonzero] == 0.0f) --final_nonzero;
    const Walk walk = plan_walk(first, final_nonzero, static_cast<std::int64_t>(w), n);
    float sum = 0.0f;
    if (!walk.from_zero) {
      for (std::int64_t k = -n; k <= n; ++k) sum += row[clamped(k)];
      out[0] = sum / divisor;
    }
    for (std::int64_t p = walk.from_zero ? walk.start - 1 : 0; p < walk.stop; ++p) {
      sum -= row[clamped(p - n)];
      sum += row[clamped(p + n + 1)];
      out[p + 1] = sum / divisor;
    }
    std::fill(out + walk.stop + 1, out + w, out[walk.stop]);
    const auto from_column = static_cast<std::size_t>(walk.from_zero ? walk.start : 0);
    if (!any) written.y0 = y;
    any = true;
    written.x0 = std::min(written.x0, from_column);
    written.y1 = y + 1;
  }
  return any ? written : MaskBox{};
}

// The same pass down the columns. All columns advance together row by row,
// which keeps memory access sequential; each column's sums are formed in the
// same order as a column-at-a-time walk. Columns outside the non-zero ones
// hold only zeros and are left alone; the rows are planned as one line whose
// samples are whole rows.
MaskBox box_columns(const float* from, float* to, std::size_t w, std::size_t h, const MaskBox& src,
                    std::vector<float>& sums, std::int64_t n) {
  const float divisor = static_cast<float>(2 * n + 1);
  const auto last = static_cast<std::int64_t>(h) - 1;
  auto clamped = [last](std::int64_t i) { return static_cast<std::size_t>(i < 0 ? 0 : (i > last ? last : i)); };
  std::size_t left = w;
  std::size_t right = 0;
  std::int64_t first_row = last + 1;
  std::int64_t final_row = -1;
  for (std::size_t y = src.y0; y < src.y1; ++y) {
    const float* row = from + y * w;
    std::size_t x = src.x0;
    while (x < src.x1 && row[x] == 0.0f) ++x;
    if (x == src.x1) continue;
    std::size_t end = src.x1;
    while (row[end - 1] == 0.0f) --end;
    left = std::min(left, x);
    right = std::max(right, end);
    const auto yy = static_cast<std::int64_t>(y);
    if (first_row > last) first_row = yy;
    final_row = yy;
  }
  if (final_row < 0) return {};
  const Walk walk = plan_walk(first_row, final_row, static_cast<std::int64_t>(h), n);
  sums.assign(w, 0.0f);
  if (!walk.from_zero) {
    for (std::int64_t k = -n; k <= n; ++k) {
      const float* row = from + clamped(k) * w;
      for (std::size_t x = left; x < right; ++x) sums[x] += row[x];
    }
    for (std::size_t x = left; x < right; ++x) to[x] = sums[x] / divisor;
  }
  // Distinct buffers: the compiler may then step several columns at once,
  // each with its own sum, in the same order.
  float* __restrict column_sums = sums.data();
  for (std::int64_t p = walk.from_zero ? walk.start - 1 : 0; p < walk.stop; ++p) {
    const float* __restrict leaving = from + clamped(p - n) * w;
    const float* __restrict entering = from + clamped(p + n + 1) * w;
    float* __restrict out = to + static_cast<std::size_t>(p + 1) * w;
    for (std::size_t x = left; x < right; ++x) {
      const float sum = (column_sums[x] - leaving[x]) + entering[x];
      column_sums[x] = sum;
      out[x] = sum / divisor;
    }
  }
  const float* held = to + static_cast<std::size_t>(walk.stop) * w;
  for (std::int64_t q = walk.stop + 1; q <= last; ++q) {
    float* out = to + static_cast<std::size_t>(q) * w;
    std::copy(held + left, held + right, out + left);
  }
  return {left, static_cast<std::size_t>(walk.from_zero ? walk.start : 0), right, h};
}

}  // namespace

CoverageMask blur_mask(const CoverageMask& a, float radius) { return blur_mask(CoverageMask(a), radius); }

CoverageMask blur_mask(CoverageMask&& a, float radius) {
  scene_stop_point();
  CoverageMask out = std::move(a);
  if (!(radius > 0.0f) || out.box().empty()) return out;
  std::int64_t n = saturating_round<std::int64_t>(radius);
  if (n < 1) n = 1;
  // A box wider than twice the side sees only repeated edge values beyond
  // it; the cap keeps absurd radii from looping for ever without changing
  // any radius a scene uses.
  const auto side = static_cast<std::int64_t>(out.width > out.height ? out.width : out.height);
  if (n > 4 * side + 64) n = 4 * side + 64;
  CoverageMask scratch(out.width, out.height);
  std::vector<float> sums;
  for (int pass = 0; pass < 3; ++pass) {
    scratch.cover(box_rows(out.values().data(), scratch.cells().data(), out.width, out.box(), n));
    out.clear();
    out.cover(box_columns(scratch.values().data(), out.cells().data(), out.width, out.height, scratch.box(), sums, n));
    scratch.clear();
  }
  out.tighten();
  return out;
}

}  // namespace quobra::scenes
