/*
 * Builds smooth repeatable noise from hashed lattice values and uses profiles as silhouettes. A
 * sample position is scaled to cells, split into a cell and a weight, and blended between the
 * lattice values around it. sum_octaves repeats this with halved amplitudes, while octave_cells
 * doubles the cell count, and then normalises the sum. Lines and fields share these helpers, and
 * no state is kept between calls, so equal arguments give equal noise.
 */
#include "skin_scenes/value_noise.h"

#include <algorithm>

#include "skin_scenes/scene_math.h"
#include "skin_scenes/shape_masks.h"

namespace quobra::scenes {

namespace {

// Hashes a lattice point to a value from 0 to 1, both ends included. The unsigned arithmetic wraps
// on purpose. Seed and octave enter only as seed + 101 x octave, so octave 1 of seed 5 equals
// octave 0 of seed 106.
float lattice(std::uint32_t x, std::uint32_t y, std::uint32_t seed, std::uint32_t octave) {
  const std::uint32_t g = (seed + 101u * octave) * 2246822519u;
  std::uint32_t h = x * 374761393u + y * 668265263u + g;
  h ^= h >> 13;
  h *= 1274126177u;
  // The low 24 bits are mixed with the upper 16, so v stays within 0xFFFFFF = 16777215, which a
  // float holds exactly.
  const std::uint32_t v = (h & 0xFFFFFFu) ^ (h >> 16);
  return static_cast<float>(v) / 16777215.0f;
}

// Cell and smoothstep weight of a coordinate; the cell comes from a
// saturating floor (NaN gives cell 0) and its neighbour is one more,
// wrapping.
struct CellWeight {
  std::uint32_t cell;
  float weight;
};

// For u = 2.25 the cell is 2 and the weight 0.0625 x 2.5 = 0.15625. For u = -0.25 the cell is -1
// stored as 0xFFFFFFFF, and adding one wraps to cell 0 as it should.
CellWeight cell_of(float u) {
  const float f = floorf(u);
  const float t = u - f;
  return {static_cast<std::uint32_t>(saturating_cast<std::int32_t>(f)), t * t * (3.0f - 2.0f * t)};
}

// Doubles the count per octave: base 3 gives 3, 6, 12. A shift by 32 or more is undefined in C++,
// so it counts as 0, and anything below 2 is raised to 2.
std::uint32_t octave_cells(std::uint32_t base, std::uint32_t k) {
  const std::uint32_t cells = k < 32 ? base << k : 0;
  return cells < 2 ? 2 : cells;
}

// Adds every octave's value times its amplitude through add(k, amplitude),
// then divides the samples by the amplitude sum.
template <typename AddOctave>
void sum_octaves(std::vector<float>& samples, std::uint32_t octaves, AddOctave add) {
  float amplitude = 1.0f;
  float total = 0.0f;
  for (std::uint32_t k = 0; k < octaves; ++k) {
    add(k, amplitude);
    total += amplitude;
    amplitude *= 0.5f;
  }
  // Three octaves sum to 1 + 0.5 + 0.25 = 1.75, and dividing by that brings the result back to the
  // lattice's range of 0 to 1. With no octaves the total is 0 and the samples stay as they were.
  if (total > 0.0f) {
    for (float& v : samples) v /= total;
  }
}

// Every sample depends on its own position only, so a field worked out in a
// region alone has there the values of the whole field (zeros elsewhere).
std::vector<float> field(std::size_t w, std::size_t h, std::uint32_t base_across, std::uint32_t base_down,
                         bool square_cells, std::uint32_t octaves, std::uint32_t seed, MaskBox region) {
  // A zero side counts as 1, so the divisions below are defined and the result has at least one
  // sample.
  const std::size_t width = w ? w : 1;
  const std::size_t height = h ? h : 1;
  const float W = as_float(width);
  const float H = as_float(height);
  // The loops index out and columns straight from the region, so it must be clipped to the field
  // first.
  region = intersect(region, {0, 0, width, height});
  std::vector<float> out(width * height, 0.0f);
  std::vector<CellWeight> columns(width);
  sum_octaves(out, octaves, [&](std::uint32_t k, float amplitude) {
    const float across = static_cast<float>(octave_cells(base_across, k));
    // Square cells follow from the aspect ratio: 8 cells across a 200 x 100 field give 4 down. The
    // count may be fractional and is at least 2.
    const float down = square_cells ? maxf(H * across / W, 2.0f) : static_cast<float>(octave_cells(base_down, k));
    // A column's cell and weight do not depend on the row, so they are worked out once per octave.
    for (std::size_t q = region.x0; q < region.x1; ++q) columns[q] = cell_of((as_float(q) + 0.5f) / W * across);
    for (std::size_t r = region.y0; r < region.y1; ++r) {
      const CellWeight row = cell_of((as_float(r) + 0.5f) / H * down);
      float* line = out.data() + r * width;
      // Neighbouring columns mostly share a cell; its four lattice values
      // are looked up once per run of columns.
      std::uint32_t cached = 0;
      // Cell 0 is a real cell, so cached alone cannot tell that nothing has been looked up yet.
      // Both start afresh on each row because the lattice values depend on the row's cell too.
      bool have = false;
      float v00 = 0, v10 = 0, v01 = 0, v11 = 0;
      for (std::size_t q = region.x0; q < region.x1; ++q) {
        const CellWeight col = columns[q];
        if (!have || col.cell != cached) {
          v00 = lattice(col.cell, row.cell, seed, k);
          v10 = lattice(col.cell + 1u, row.cell, seed, k);
          v01 = lattice(col.cell, row.cell + 1u, seed, k);
          v11 = lattice(col.cell + 1u, row.cell + 1u, seed, k);
          cached = col.cell;
          have = true;
        }
        const float top = v00 + (v10 - v00) * col.weight;
        const float bottom = v01 + (v11 - v01) * col.weight;
        line[q] += (top + (bottom - top) * row.weight) * amplitude;
      }
    }
  });
  return out;
}

}  // namespace

// Gives the same cell that cell_of finds, so passing it to value_hash reads the lattice value the
// noise itself uses there.
std::int32_t noise_cell_index(float u) { return saturating_cast<std::int32_t>(floorf(u)); }

float value_hash(std::int32_t x, std::int32_t y, std::uint32_t seed, std::uint32_t octave) {
  return lattice(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed, octave);
}

// One-dimensional noise along lattice row 0. With n = 0 the loops do not run, so nothing is
// divided by N, and the result is empty.
std::vector<float> noise_profile(std::size_t n, std::uint32_t base, std::uint32_t octaves, std::uint32_t seed) {
  std::vector<float> out(n, 0.0f);
  const float N = as_float(n);
  sum_octaves(out, octaves, [&](std::uint32_t k, float amplitude) {
    const float cells = static_cast<float>(octave_cells(base, k));
    for (std::size_t j = 0; j < n; ++j) {
      const CellWeight c = cell_of((as_float(j) + 0.5f) / N * cells);
      const float a = lattice(c.cell, 0, seed, k);
      const float b = lattice(c.cell + 1u, 0, seed, k);
      out[j] += (a + (b - a) * c.weight) * amplitude;
    }
  });
  return out;
}

// Stretches the noise between its low and high ends and folds it into ridges. For n = 200 the ends
// are sorted samples 4 and 196, so a few extreme values cannot squeeze the rest; samples beyond
// them are clamped.
std::vector<float> ridge_profile(std::size_t n, std::uint32_t base, std::uint32_t octaves, std::uint32_t seed) {
  std::vector<float> p = noise_profile(n, base, octaves, seed);
  if (n == 0) return p;
  std::vector<float> sorted = p;
  std::sort(sorted.begin(), sorted.end());
  const float lo = sorted[std::min(n / 50, n - 1)];
  const float hi = sorted[std::min(n * 98 / 100, n - 1)];
  // Keeps a flat profile from dividing by zero; its samples then give m = 0 and end up as 0.
  const float range = maxf(hi - lo, 0.000001f);
  for (float& v : p) {
    const float m = clamp01((v - lo) / range);
    // The fold peaks at m = 0.5 with 1 and falls to 0 at both ends; m = 0.25 gives 0.5 to the
    // power 0.78, about 0.58.
    v = powf(1.0f - fabsf(2.0f * m - 1.0f), 0.78f);
  }
  return p;
}

std::vector<float> noise_field(std::size_t w, std::size_t h, std::uint32_t base, std::uint32_t octaves,
                               std::uint32_t seed) {
  // base_down is passed as 0 because it is not read when the cells are square.
  return field(w, h, base, 0, true, octaves, seed, {0, 0, w ? w : 1, h ? h : 1});
}

std::vector<float> noise_field_xy(std::size_t w, std::size_t h, std::uint32_t base_across, std::uint32_t base_down,
                                  std::uint32_t octaves, std::uint32_t seed) {
  return field(w, h, base_across, base_down, false, octaves, seed, {0, 0, w ? w : 1, h ? h : 1});
}

// The result still has the full w x h size, with zeros outside the region, so it is indexed like a
// whole field.
std::vector<float> noise_field_in(std::size_t w, std::size_t h, const MaskBox& region, std::uint32_t base,
                                  std::uint32_t octaves, std::uint32_t seed) {
  return field(w, h, base, 0, true, octaves, seed, region);
}

// Fills the area from the profile down to the bottom edge. Profile values are y fractions with 0
// at the top, so smaller values stand higher. At least two samples are needed, since x is j / (n -
// 1): five samples lie at 0, 0.25, 0.5, 0.75 and 1.
void fill_silhouette(SceneCanvas& canvas, std::span<const float> profile, std::string_view top_colour,
                     std::string_view bottom_colour) {
  const std::size_t n = profile.size();
  if (n < 2) return;
  std::vector<ScenePoint> outline;
  outline.reserve(n + 2);
  outline.push_back({0.0f, 1.0f});
  for (std::size_t j = 0; j < n; ++j) outline.push_back({as_float(j) / as_float(n - 1), profile[j]});
  outline.push_back({1.0f, 1.0f});
  // polygon_mask blurs only above 0.4, so this feather leaves the silhouette's edge hard.
  const CoverageMask mask = polygon_mask(canvas.width, canvas.height, outline, 0.4f);
  const SceneColour top = parse_scene_colour(top_colour);
  const SceneColour bottom = parse_scene_colour(bottom_colour);
  std::vector<ScenePixel> image(canvas.pixels.size());
  const float H = as_float(canvas.height);
  for (std::size_t r = 0; r < canvas.height; ++r) {
    // The gradient spans the whole canvas, not the silhouette: a canvas of 4 rows gives 0.125,
    // 0.375, 0.625 and 0.875. A low silhouette therefore shows mostly colours near the bottom one.
    const float f = minf((as_float(r) + 0.5f) / H, 1.0f);
    const ScenePixel c{top.r + (bottom.r - top.r) * f, top.g + (bottom.g - top.g) * f,
                       top.b + (bottom.b - top.b) * f};
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(r * canvas.width),
              image.begin() + static_cast<std::ptrdiff_t>((r + 1) * canvas.width), c);
  }
  paint_mask_image(canvas, mask, image);
}

}  // namespace quobra::scenes
