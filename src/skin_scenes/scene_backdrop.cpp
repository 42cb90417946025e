/*
 * Fills, darkens and roughens a canvas directly in its float pixels, and scatters stars over it.
 * The gradient replaces what was there, while the other passes modify it, so it has to run before
 * them. Positions are fractions of the canvas, taken at pixel centres. Nothing is kept between
 * calls: grain depends only on the pixel's coordinates and stars only on the seed, the canvas size
 * and the other arguments, so repeated paints match.
 */
#include "skin_scenes/scene_backdrop.h"

#include <algorithm>
#include <vector>

#include "skin_scenes/scene_math.h"
#include "skin_scenes/scene_rng.h"
#include "skin_scenes/shape_masks.h"

namespace quobra::scenes {

void fill_vertical_gradient(SceneCanvas& canvas, std::span<const GradientStop> stops) {
  struct Stop {
    float position;
    SceneColour colour;
  };
  std::vector<Stop> sorted;
  for (const GradientStop& stop : stops) sorted.push_back({stop.position, parse_scene_colour(stop.colour)});
  // Without any stop, one default colour stands in, since front() and back() below need an
  // element.
  if (sorted.empty()) sorted.push_back({0.0f, {}});
  // A stable sort lets two stops at one position form a hard edge in the order given.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Stop& a, const Stop& b) { return a.position < b.position; });
  const float H = as_float(canvas.height);
  for (std::size_t j = 0; j < canvas.height; ++j) {
    const float t = pixel_centre(j, H);
    SceneColour c = sorted.back().colour;
    if (t <= sorted.front().position) {
      c = sorted.front().colour;
    } else if (!(t >= sorted.back().position)) {
      for (std::size_t k = 0; k + 1 < sorted.size(); ++k) {
        const Stop& a = sorted[k];
        const Stop& b = sorted[k + 1];
        if (a.position <= t && t <= b.position) {
          // For t = 0.628 between stops at 0.6 and 0.632, f is 0.875. The lower bound on the
          // divisor prevents a division by zero when positions coincide.
          const float f = clamp01((t - a.position) / maxf(b.position - a.position, 0.000001f));
          c = {a.colour.r + (b.colour.r - a.colour.r) * f, a.colour.g + (b.colour.g - a.colour.g) * f,
               a.colour.b + (b.colour.b - a.colour.b) * f};
          break;
        }
      }
    }
    ScenePixel* row = canvas.pixels.data() + j * canvas.width;
    for (std::size_t i = 0; i < canvas.width; ++i) row[i] = {c.r, c.g, c.b};
  }
}

void add_vignette(SceneCanvas& canvas, float strength) {
  const float W = as_float(canvas.width);
  const float H = as_float(canvas.height);
  for (std::size_t j = 0; j < canvas.height; ++j) {
    const float dy = (pixel_centre(j, H) - 0.5f) * 1.1f;
    for (std::size_t i = 0; i < canvas.width; ++i) {
      const float dx = (pixel_centre(i, W) - 0.5f) * 1.35f;
      // The middle of a side edge reaches about 0.9 and that of the top about 0.73; a corner would
      // reach 1.16 and is held at 1, so the darkening never exceeds strength.
      const float d = minf(sqrtf(dx * dx + dy * dy) / 0.75f, 1.0f);
      const float k = 1.0f - d * d * strength;
      ScenePixel& p = canvas.pixels[j * canvas.width + i];
      p.r *= k;
      p.g *= k;
      p.b *= k;
    }
  }
}

// Unsigned arithmetic wraps modulo 2^32, which the mixing relies on.
std::uint32_t grain_hash(std::uint32_t x, std::uint32_t y) {
  return x * 374761393u + y * 668265263u + 488695774u;
}

float grain_noise(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = grain_hash(x, y);
  h ^= h >> 13;
  h *= 1274126177u;
  // Both operands fit in 24 bits, so their XOR does too: it converts to float exactly and the
  // quotient stays within 0 to 1.
  return static_cast<float>((h >> 16) ^ (h & 0xFFFFFFu)) / 16777215.0f;
}

void add_grain(SceneCanvas& canvas, float amplitude) {
  for (std::size_t j = 0; j < canvas.height; ++j) {
    for (std::size_t i = 0; i < canvas.width; ++i) {
      // Maps 0 to 1 onto -amplitude to amplitude. One value serves all three channels, which keeps
      // the grain grey.
      const float v = (2.0f * grain_noise(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)) - 1.0f) *
                      amplitude;
      ScenePixel& p = canvas.pixels[j * canvas.width + i];
      p.r = clamp01(p.r + v);
      p.g = clamp01(p.g + v);
      p.b = clamp01(p.b + v);
    }
  }
}

std::uint32_t star_count(std::size_t w, std::size_t h, std::uint32_t budget) {
  const float area = as_float(w) * as_float(h);
  const auto scaled = saturating_round<std::uint32_t>(static_cast<float>(budget) * (area / 280000.0f));
  // With a budget of 40, 320 x 200 pixels scale to 9 stars and 100 x 100 to 1, raised to 8. The
  // budget still wins when it is below 8.
  const std::uint32_t at_least = scaled < 8 ? 8 : scaled;
  return budget < at_least ? budget : at_least;
}

// Each star takes five draws in a fixed order, halo or not; reordering or skipping one would
// change the whole sky for a given seed.
void scatter_stars(SceneCanvas& canvas, std::uint32_t budget, std::uint64_t seed, float brightness, float size) {
  const std::uint32_t count = star_count(canvas.width, canvas.height, budget);
  SceneRng rng(seed);
  for (std::uint32_t s = 0; s < count; ++s) {
    const float x = rng.next_f32();
    // The power crowds stars towards the top: a draw of 0.5 lands at about 0.32.
    const float y = powf(rng.next_f32(), 1.4f) * 0.85f;
    const float u3 = rng.next_f32();
    // Cubing makes small stars common; the radius runs from 0.3 to 1.3 times size.
    const float r = (u3 * u3 * u3 + 0.3f) * size;
    const float u4 = rng.next_f32();
    const float light = (u4 * u4 + 0.25f) * brightness;
    const float halo_test = rng.next_f32();
    // The dot is added in place over its own range only: add_light of a
    // full-canvas mask would leave every pixel outside it alone anyway.
    visit_ellipse(canvas.width, canvas.height, x, y, r, r, 0.9f, [&](std::size_t i, std::size_t j, float m) {
      light_pixel(canvas.pixels[j * canvas.width + i], {1.0f, 1.0f, 1.0f}, m * light);
    });
    // About a quarter of the stars also get a bluish halo, three times as wide and half as strong.
    if (halo_test < 0.25f) {
      add_light(canvas, blur_mask(ellipse_mask(canvas.width, canvas.height, x, y, 3.0f * r, 3.0f * r, 2.0f), 2.0f),
                parse_scene_colour("#BFD8FF"), light * 0.5f);
    }
  }
}

}  // namespace quobra::scenes
