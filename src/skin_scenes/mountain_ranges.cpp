/*
 * Paints mountain scenery from a ridge, a row of evenly spaced heights measured from the top of
 * the canvas, so smaller values are higher. The range and the rim light both stretch the ridge to
 * one height per column and derive slopes from that, which keeps the light on the painted outline.
 * The conifers read the ridge samples directly, and the haze band needs no ridge at all.
 * Everything is laid over what the canvas already holds, so rim light, haze and trees belong after
 * the range they go with.
 */
#include "skin_scenes/mountain_ranges.h"

#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_rng.h"
#include "skin_scenes/value_noise.h"

namespace quobra::scenes {

// Linear interpolation with the first and last columns on the first and last samples: for five
// columns and three samples, column 1 falls at 0.5, halfway between samples 0 and 1. An empty
// ridge gives zeros.
std::vector<float> ridge_tops(std::span<const float> ridge, std::size_t w) {
  const std::size_t n = ridge.size();
  std::vector<float> tops(w, 0.0f);
  if (n == 0) return tops;
  for (std::size_t c = 0; c < w; ++c) {
    // A single column would divide by zero, so it takes the first sample.
    const float x = w == 1 ? 0.0f : as_float(c) / as_float(w - 1) * as_float(n - 1);
    std::size_t k = saturating_cast<std::size_t>(floorf(x));
    if (k > n - 1) k = n - 1;
    const std::size_t next = k + 1 < n ? k + 1 : n - 1;
    tops[c] = ridge[k] + (ridge[next] - ridge[k]) * (x - as_float(k));
  }
  return tops;
}

std::vector<float> ridge_slopes(std::span<const float> tops) {
  const std::size_t w = tops.size();
  std::vector<float> slopes(w, 0.0f);
  const float W = as_float(w);
  for (std::size_t c = 0; c < w; ++c) {
    // At the two borders the column stands in for its missing neighbour, which halves the slope
    // there.
    const float right = tops[c + 1 < w ? c + 1 : w - 1];
    const float left = tops[c > 0 ? c - 1 : 0];
    slopes[c] = clampf((right - left) * 0.5f * W * 0.02f, -1.5f, 1.5f);
  }
  return slopes;
}

// Works in two passes. The rock pass fills coverage, shade and depth for each pixel, and the snow
// pass, run only when snow is 1, reuses them so that the snow follows the rock's outline and
// relief.
void paint_mountain_range(SceneCanvas& c, const MountainRange& range) {
  if (range.ridge.size() < 2) return;
  const std::size_t W = c.width;
  const std::vector<float> top = ridge_tops(range.ridge, W);
  const std::vector<float> slope = ridge_slopes(top);
  std::vector<float> A = noise_field(c.width, c.height, 6, 5, range.seed);
  const std::vector<float> B = noise_field(c.width, c.height, 16, 4, range.seed + 5);
  const SceneColour dark = hex(range.rock_dark);
  const SceneColour light = hex(range.rock_light);
  const bool hazed = range.haze.has_value();
  const SceneColour haze = hazed ? hex(*range.haze) : SceneColour{};
  const float contrast = range.rock_contrast;
  CoverageMask edge = blank_mask(c);
  std::vector<float> shade(c.pixels.size(), 0.0f);
  std::vector<float> depth(c.pixels.size(), 0.0f);
  std::vector<ScenePixel> rock(c.pixels.size());
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    const float y = pixel_centre(j, H);
    for (std::size_t i = 0; i < W; ++i) {
      const std::size_t at = j * W + i;
      const float f = y - top[i];
      // Softens the outline over 0.0016 to either side of the ridge.
      const float e = smoothstep(-0.0016f, 0.0016f, f);
      if (!(e > 0.0f)) continue;
      // Depth runs from 0 at the ridge to 1 at 0.35 of the canvas height below it.
      const float d = clamp01(f / 0.35f);
      const float v = clamp01((B[at] - 0.5f) * contrast * 0.6f + (A[at] - 0.5f) * contrast + 0.52f -
                              slope[i] * 0.3f - d * 0.3f);
      const float l = (1.0f - d) * 0.22f + 0.86f;
      SceneColour colour{(dark.r + (light.r - dark.r) * v) * l, (dark.g + (light.g - dark.g) * v) * l,
                         (dark.b + (light.b - dark.b) * v) * l};
      if (hazed) {
        // Haze is strongest at the ridge and falls to 55% at full depth: an amount of 0.4 goes
        // from 0.4 down to 0.22.
        const float m = clamp01(((1.0f - d) * 0.45f + 0.55f) * range.haze_amount);
        colour = {colour.r + (haze.r - colour.r) * m, colour.g + (haze.g - colour.g) * m,
                  colour.b + (haze.b - colour.b) * m};
      }
      rock[at] = {colour.r, colour.g, colour.b};
      edge.writable_values()[at] = e;
      shade[at] = v;
      depth[at] = d;
    }
  }
  paint_mask_image(c, edge, rock);
  if (range.snow != 1) return;
  // The snow pass needs neither the coarse noise nor the rock colours; they
  // go before its four buffers come.
  std::vector<float>().swap(A);
  // Swapping with an empty temporary releases the memory, whereas clear() would keep the capacity.
  std::vector<ScenePixel>().swap(rock);

  const std::vector<float> C = noise_field(c.width, c.height, 9, 4, range.seed + 11);
  const std::vector<float> D = noise_field(c.width, c.height, 13, 4, range.seed + 23);
  const SceneColour lit = hex(range.snow_lit);
  const SceneColour shaded = hex(range.snow_shade);
  CoverageMask snow = blank_mask(c);
  ValueField glint = blank_mask(c);
  std::vector<ScenePixel> snow_colour(c.pixels.size());
  for (std::size_t j = 0; j < c.height; ++j) {
    const float y = pixel_centre(j, H);
    for (std::size_t i = 0; i < W; ++i) {
      const std::size_t at = j * W + i;
      const float e = edge.values()[at];
      if (!(e > 0.0f)) continue;
      // Snow fades in over 0.0225 above the snow line, and the noise makes that line waver.
      const float a = clamp01(((C[at] - 0.5f) * 0.045f + range.snow_line - y) / 0.05f / 0.45f);
      // Steepness counts from a slope of 0.25 and is full at 0.8 where the noise is 0.5; full
      // steepness leaves only the steep_snow share.
      const float u = clamp01((B[at] * 0.3f + fabsf(slope[i]) - 0.4f) / 0.55f);
      const float w = clamp01((D[at] - 0.35f) / 0.27f);
      // How far below the ridge the snow reaches at this pixel; noise of 0.5 gives exactly
      // snow_depth.
      const float r = (D[at] * 1.1f + 0.45f) * range.snow_depth;
      float span = 0.0f - r;
      // Keeps the division below finite when the snow depth is 0.
      if (fabsf(span) < 0.000000001f) span = span < 0.0f ? -0.000000001f : 0.000000001f;
      // Runs from 1 at the ridge to 0 at the snow's reach.
      const float reach = clamp01((y - top[i] - r) / span);
      const float F = clamp01(smooth_curve(reach) * (1.0f - smooth_curve(u) * (1.0f - range.steep_snow)) * e *
                              smooth_curve(a) * (smooth_curve(w) * 0.6f + 0.55f));
      if (!(F > 0.0f)) continue;
      const float d = depth[at];
      const float G = clamp01(powf(shade[at], 1.4f) * 0.95f + 0.08f);
      const float S = clamp01(1.0f - 1.4f * d);
      // Brightness drops from 1.10 at the ridge to 0.82 at 0.25 below it, and stays there.
      const float k = S * 0.28f + 0.82f;
      snow_colour[at] = {(shaded.r + (lit.r - shaded.r) * G) * k, (shaded.g + (lit.g - shaded.g) * G) * k,
                         (shaded.b + (lit.b - shaded.b) * G) * k};
      snow.writable_values()[at] = F;
      // Only snow on ground falling to the right gets the warm glint, and it fades with depth.
      glint.writable_values()[at] = (1.0f - d) * maxf(slope[i], 0.0f) * 0.9f * F;
    }
  }
  paint_mask_image(c, snow, snow_colour);
  add(c, glint, hex("#FFD9A8"), 0.18f);
}

void ridge_rim_light(SceneCanvas& c, std::span<const float> ridge, std::string_view colour_text, float strength,
                     float near_falloff, float far_falloff, float glow) {
  if (ridge.size() < 2) return;
  const std::vector<float> top = ridge_tops(ridge, c.width);
  const std::vector<float> slope = ridge_slopes(top);
  std::vector<float> lit(c.width);
  // Flat ground and ground falling to the left stay dark; full light is reached at a slope of
  // about 0.56.
  for (std::size_t i = 0; i < c.width; ++i) lit[i] = powf(clamp01(slope[i] * 1.8f), 0.8f);
  ValueField near = blank_mask(c);
  ValueField far = blank_mask(c);
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    const float y = pixel_centre(j, H);
    for (std::size_t i = 0; i < c.width; ++i) {
      const float a = y - top[i];
      // The light starts slightly above the ridge, so it also covers the soft outline. Both
      // falloffs are divisors and must be positive.
      if (a <= -0.003f) continue;
      const float q = maxf(a, 0.0f);
      near.at(i, j) = expf(-q / near_falloff) * lit[i];
      far.at(i, j) = expf(-q / far_falloff) * lit[i];
    }
  }
  const SceneColour colour = hex(colour_text);
  add(c, near, colour, strength);
  if (!(glow > 0.0f)) return;
  ValueField g = blur_mask(near, 6.0f);
  for (std::size_t j = 0; j < c.height; ++j) {
    // The far field already carries lit once, so this second factor confines the wide glow to the
    // steeper slopes.
    for (std::size_t i = 0; i < c.width; ++i) g.at(i, j) = g.at(i, j) * 0.8f + far.at(i, j) * 0.2f * lit[i];
  }
  add(c, g, colour, glow);
}

void haze_band(SceneCanvas& c, std::string_view colour_text, float y0, float y1, float opacity, float edge) {
  const SceneColour colour = hex(colour_text);
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    const float y = pixel_centre(j, H);
    // Fades in around y0 and out around y1, while the opacity runs from its full value at y0 to
    // 0.02 at y1: 0.5 becomes 0.26 halfway.
    const float alpha = smoothstep(y0 - edge, y0 + edge, y) * smoothstep(y1 + 1.6f * edge, y1 - edge, y) *
                        (opacity + (0.02f - opacity) * clamp01((y - y0) / maxf(y1 - y0, 0.000001f)));
    ScenePixel* row = c.pixels.data() + j * c.width;
    for (std::size_t i = 0; i < c.width; ++i) paint_pixel(row[i], colour, alpha);
  }
}

// Scales the count by area, with a minimum of 6 but never more than asked for: 100 gives 50 at
// 140,000 pixels and 6 at 7,000, while 4 stays 4.
std::uint32_t conifer_count(std::size_t w, std::size_t h, std::uint32_t count) {
  const auto scaled =
      saturating_round<std::uint32_t>(static_cast<float>(count) * as_float(w) * as_float(h) / 280000.0f);
  const std::uint32_t at_least = scaled > 6 ? scaled : 6;
  return count < at_least ? count : at_least;
}

std::uint32_t paint_conifers(SceneCanvas& c, std::span<const float> ridge, std::uint32_t count, std::uint64_t seed,
                             SceneColour colour, float size) {
  const std::size_t n = ridge.size();
  if (n < 2) return 0;
  const std::uint32_t trees = conifer_count(c.width, c.height, count);
  SceneRng rng(seed);
  // Each tree takes two draws, position then size, so a smaller canvas shows the first trees of
  // the same sequence.
  for (std::uint32_t t = 0; t < trees; ++t) {
    const float x = rng.next_f32();
    std::size_t k = saturating_cast<std::size_t>(floorf(x * as_float(n - 1)));
    if (k > n - 1) k = n - 1;
    // The foot uses the sample at or left of x, without interpolation: x = 0.6 over five samples
    // takes sample 2.
    const float base = ridge[k];
    const float r = (rng.next_f32() * 0.7f + 0.6f) * size;
    const float s = 2.2f * r;
    // The trunk reaches 0.55 * r below the ridge, so the tree looks rooted even where the ground
    // drops beside the sample.
    paint_box(c, x - 0.05f * r, base - 0.15f * s, x + 0.05f * r, base + 0.25f * s, 0.5f, colour);
    const struct {
      float centre, half;
    } tiers[] = {{base - 0.1f * s, r}, {base - 0.38f * s, 0.78f * r}, {base - 0.66f * s, 0.56f * r}};
    // Three triangles, narrower toward the top, overlap into one outline whose tip stands about
    // 1.9 * r above the ridge.
    for (const auto& tier : tiers) {
      paint(c,
            polygon(c, {{x - tier.half, tier.centre + 0.55f * r}, {x + tier.half, tier.centre + 0.55f * r},
                        {x, tier.centre - 0.45f * r}}, 0.35f),
            colour);
    }
  }
  return trees;
}

}  // namespace quobra::scenes
