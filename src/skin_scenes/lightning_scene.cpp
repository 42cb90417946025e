// "lightning": a night thunderstorm: three layers of storm cloud, a dark
// ground line, a forked bolt with a fainter one beside it, the flash on the
// clouds and thin slanting rain.
#include "skin_scenes/lightning_scene.h"

#include <optional>

#include "skin_scenes/lightning_bolts.h"
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/scene_rng.h"
#include "skin_scenes/value_noise.h"

namespace quobra::scenes {

namespace {

// The centre and radius are canvas fractions; at one radius sideways from the centre the light has
// fallen to 1/e of its strength.
struct CloudFlash {
  std::string_view colour;
  float centre_x, centre_y, strength, radius;
};

// The layer table fills this by position, so a reordered field silently changes what the numbers
// there mean.
struct StormCloudLayer {
  std::uint32_t seed, cells_across, cells_down;
  std::string_view dark, light;
  float top, bottom, threshold, opacity, top_light, softness;
  std::optional<CloudFlash> flash;
};

// Paints one cloud layer from two noise fields, the coarse one deciding where cloud is and the
// finer one how light it is, then adds the flash only where this layer put cloud.
void storm_cloud_layer(SceneCanvas& c, const StormCloudLayer& layer) {
  const std::vector<float> n1 = noise_field_xy(c.width, c.height, layer.cells_across, layer.cells_down, 6, layer.seed);
  // The offset of 9 keeps the fine fields apart from the coarse ones: layer seeds 31 to 33 use 40
  // to 42 here.
  const std::vector<float> n2 =
      noise_field_xy(c.width, c.height, 2 * layer.cells_across, 3 * layer.cells_down, 4, layer.seed + 9);
  const SceneColour dark = hex(layer.dark);
  const SceneColour light = hex(layer.light);
  ValueField alpha = blank_mask(c);
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    const float y = pixel_centre(j, H);
    const float band = cloud_band(layer.top, layer.bottom, y);
    if (band == 0.0f) continue;
    // Clouds are lighter toward the top of the canvas: with bottom 0.44 and top_light 0.45, y =
    // 0.22 gives 0.225, and from the bottom down it is 0.
    const float glow = (1.0f - minf(y / maxf(layer.bottom, 0.2f), 1.0f)) * layer.top_light;
    for (std::size_t i = 0; i < c.width; ++i) {
      const std::size_t at = j * c.width + i;
      // For threshold 0.42 and softness 0.13 the cover rises between noise values 0.355 and 0.55.
      const float cover =
          smoothstep(layer.threshold - 0.5f * layer.softness, layer.threshold + layer.softness, n1[at]) * band;
      if (!(cover > 0.0f)) continue;
      const float shade = clamp01(powf(clamp01(n2[at] * 0.85f + glow), 1.55f));
      const SceneColour colour{dark.r + (light.r - dark.r) * shade, dark.g + (light.g - dark.g) * shade,
                               dark.b + (light.b - dark.b) * shade};
      const float a = cover * layer.opacity;
      paint_pixel(c.pixels[at], colour, a);
      // The alpha is kept for the flash below; skipped pixels stay at zero and so catch no light.
      alpha.writable_values()[at] = a;
    }
  }
  if (!layer.flash) return;
  const CloudFlash& flash = *layer.flash;
  // A Gaussian spot, squeezed vertically by the factor 1.35. The strength is already in the field,
  // which is why the final add uses 1.
  const ValueField lit = pixel_field(c, [&](float x, float y) {
    const float dx = x - flash.centre_x;
    const float dy = (y - flash.centre_y) * 1.35f;
    const float d = sqrtf(dx * dx + dy * dy) / flash.radius;
    return expf(-(d * d)) * flash.strength;
  });
  ValueField light_field = blank_mask(c);
  const std::span<float> light_values = light_field.writable_values();
  for (std::size_t k = 0; k < light_values.size(); ++k) light_values[k] = lit.values()[k] * alpha.values()[k];
  add(c, light_field, hex(flash.colour), 1.0f);
}

}  // namespace

// The second smoothstep takes its edges from high to low, so it falls with y. For top 0.36 and
// bottom 0.7 the band rises from 0.24 to 0.52 and fades out again by 0.94.
float cloud_band(float top, float bottom, float y) {
  return smoothstep(top - 0.12f, top + 0.16f, y) * smoothstep(bottom + 0.24f, bottom - 0.18f, y);
}

// A 200 x 100 canvas gets 30 streaks; 100 x 100 works out at 15 and is raised to 20. The sides
// become floats before they are multiplied, so the product cannot wrap.
std::uint32_t rain_streak_count(std::size_t w, std::size_t h) {
  const auto n = saturating_round<std::uint32_t>(as_float(w) * as_float(h) / 280000.0f * 420.0f);
  return n < 20 ? 20 : (n > 420 ? 420 : n);
}

void paint_lightning_scene(SceneCanvas& c) {
  const GradientStop stops[] = {
      {0.0f, "#04070E"}, {0.16f, "#070C17"}, {0.42f, "#0A111F"}, {0.72f, "#05080F"}, {1.0f, "#010204"}};
  fill_vertical_gradient(c, stops);
  const StormCloudLayer layers[] = {
      {31, 2, 5, "#060A13", "#313D5E", -0.3f, 0.22f, 0.42f, 0.96f, 0.5f, 0.13f, std::nullopt},
      {32, 3, 8, "#05080F", "#232D48", 0.02f, 0.44f, 0.47f, 0.96f, 0.45f, 0.13f,
       CloudFlash{"#A8C4FF", 0.655f, 0.09f, 0.85f, 0.3f}},
      {33, 2, 7, "#04060B", "#131B2E", 0.36f, 0.7f, 0.58f, 0.93f, 0.3f, 0.15f,
       CloudFlash{"#6C90D8", 0.6f, 0.3f, 0.34f, 0.32f}},
  };
  // Later layers cover earlier ones, and each flash is added before the next layer is painted, so
  // nearer cloud can hide it.
  for (const StormCloudLayer& layer : layers) storm_cloud_layer(c, layer);

  std::vector<float> ground = noise_profile(c.width, 2, 3, 5);
  // Turns noise into a height from the top: a value of 0.5 puts the ground line at 0.945, where
  // the main bolt aims.
  for (float& h : ground) h = 0.955f - 0.02f * h;
  fill_silhouette(c, ground, "#04070C", "#010204");

  // The start lies above the canvas, so the bolt enters from beyond the top edge.
  const auto bolt = bolt_path(23, 9, {0.715f, -0.06f}, {0.47f, 0.945f}, 0.085f, 0.22f);
  paint_bolt(c, bolt, 23, 4, 0.0022f, 0.28f, 1.0f);
  const auto second = bolt_path(79, 4, {0.245f, 0.02f}, {0.285f, 0.29f}, 0.03f, 0.25f);
  // The intensity of 0.11 dims just the glows, so the small width is what keeps this bolt's white
  // core slight.
  paint_bolt(c, second, 79, 0, 0.0006f, 0.5f, 0.11f);

  // The flash follows the upper part of the main bolt.
  const std::size_t at = saturating_cast<std::size_t>(floorf(as_float(bolt.size()) * 0.12f));
  const ScenePoint flash{bolt[at].x, maxf(bolt[at].y, 0.04f)};
  const struct {
    float rx, ry;
    std::string_view colour;
    float strength;
  } flash_lights[] = {{0.3f, 0.165f, "#3E5C9E", 0.055f}, {0.16f, 0.088f, "#6E92D8", 0.07f},
                      {0.075f, 0.041f, "#B9CFF8", 0.1f}};
  for (const auto& l : flash_lights) {
    add(c, blur_mask(ellipse(c, flash.x, flash.y, l.rx, l.ry, 1.0f), 42.0f), hex(l.colour), l.strength);
  }

  CoverageMask rain = blank_mask(c);
  SceneRng rng(9);
  const std::uint32_t streaks = rain_streak_count(c.width, c.height);
  // The seed is fixed and each streak takes three draws, so a smaller canvas shows the first
  // streaks of the same sequence.
  for (std::uint32_t k = 0; k < streaks; ++k) {
    const float x = rng.next_f32();
    const float y = rng.next_f32();
    const float l = rng.next_f32() * 0.04f + 0.02f;
    // A length draw of 0.5 makes a streak 0.04 high that drifts 0.0048 to the left as it falls.
    max_segment_into(rain, x, y, x - 0.12f * l, y + l, 0.0007f, 0.7f);
  }
  add(c, rain, hex("#9FB6D8"), 0.045f);

  add(c, blur_mask(ellipse(c, 0.6f, 0.42f, 0.22f, 0.3f, 1.0f), 26.0f), hex("#5C7CC0"), 0.05f);
  // The vignette and grain come last so that they act on the whole picture, rain and flash
  // included.
  add_vignette(c, 0.5f);
  add_grain(c, 0.008f);
}

}  // namespace quobra::scenes
