// "rockies": a mountain dusk: a deep blue sky turning amber toward a low sun
// on the right, two banks of mist, four ranges one before the other (the
// two far ones snow-capped and hazed), and firs on the black foreground
// ridge.
#include "skin_scenes/mountain_ranges.h"
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/value_noise.h"

namespace quobra::scenes {

namespace {

// Stacks blurred ellipses of light on one centre. The first four shrink while their strength rises
// from 0.07 to 0.45, so the sum falls off gradually; the fifth is a flat streak through the same
// point.
void paint_sun(SceneCanvas& c) {
  const struct {
    float rx, ry, feather, blur;
    std::string_view colour;
    float strength;
  } glows[] = {
      {0.34f, 0.17f, 1.0f, 48.0f, "#5E7286", 0.07f},  {0.17f, 0.11f, 1.0f, 26.0f, "#C08050", 0.15f},
      {0.085f, 0.062f, 1.0f, 12.0f, "#F0A862", 0.28f}, {0.042f, 0.038f, 1.2f, 5.0f, "#FFDCA6", 0.45f},
      {0.26f, 0.007f, 1.0f, 6.0f, "#FFC98A", 0.08f},
  };
  for (const auto& g : glows) {
    add(c, blur_mask(ellipse(c, 0.72f, 0.628f, g.rx, g.ry, g.feather), g.blur), hex(g.colour), g.strength);
  }
  // The disc is painted last so that the glows do not brighten it.
  paint_ellipse(c, 0.72f, 0.628f, 0.017f, 0.019f, 1.4f, hex("#FFEFCD"), 0.95f);
}

// Noise, height band and opacity are multiplied into one mask, while the colour depends on the row
// alone.
void paint_mist_bank(SceneCanvas& c, std::uint32_t seed, float a, float b, float threshold, float opacity) {
  const std::vector<float> n = noise_field_xy(c.width, c.height, 2, 10, 5, seed);
  CoverageMask alpha = blank_mask(c);
  std::vector<ScenePixel> colours(c.pixels.size());
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    const float y = pixel_centre(j, H);
    // The second smoothstep has its edges reversed, so it falls as y grows. With a = 0.44 and b =
    // 0.5 the mist fades in from 0.395 to 0.455 and out from 0.485 to 0.545.
    const float band = smoothstep(a - 0.045f, a + 0.015f, y) * smoothstep(b + 0.045f, b - 0.015f, y);
    // Warmth is 1 at the sun's height, 0.628, and reaches 0 at a distance of 0.13; y = 0.563 gives
    // 0.5.
    const float k = clamp01(1.0f - fabsf(y - 0.628f) / 0.13f);
    // From #7C8FA0 away from the sun's height to #F2BE8E at it.
    const ScenePixel row{0.4862745f + 0.4627451f * k, 0.5607843f + 0.1843137f * k, 0.627451f - 0.0705882f * k};
    for (std::size_t i = 0; i < c.width; ++i) {
      const std::size_t at = j * c.width + i;
      // With threshold 0.55, noise up to 0.45 leaves the sky clear and noise from 0.69 gives full
      // cover. The opacity must go in here because paint_mask_image takes none.
      alpha.writable_values()[at] = smoothstep(threshold - 0.1f, threshold + 0.14f, n[at]) * band * opacity;
      colours[at] = row;
    }
  }
  paint_mask_image(c, alpha, colours);
}

// ridge = offset + (P x p_scale + p_base) x (1 - R)^power x height.
std::vector<float> far_ridge(std::size_t w, std::uint32_t ridge_seed, std::uint32_t profile_seed, float offset,
                             float p_scale, float p_base, float power, float height) {
  std::vector<float> r = ridge_profile(w, 4, 6, ridge_seed);
  const std::vector<float> p = noise_profile(w, 1, 3, profile_seed);
  // Smaller values are higher on screen. R = 1 gives a peak at exactly offset whatever P is, and
  // lower R drops the ridge by up to height when P's factor is 1. R must not exceed 1: powf of a
  // negative base with these fractional powers is NaN.
  for (std::size_t i = 0; i < w; ++i) r[i] = offset + (p[i] * p_scale + p_base) * powf(1.0f - r[i], power) * height;
  return r;
}

// Returns a copy, so one ridge can serve several tree lines; subtracting moves it up because y
// grows downwards.
std::vector<float> raised(std::span<const float> ridge, float by) {
  std::vector<float> out(ridge.begin(), ridge.end());
  for (float& v : out) v -= by;
  return out;
}

}  // namespace

// Paints from back to front, so each step relies on what lies behind it being finished. The
// gradient must come first because it overwrites every pixel.
void paint_rockies_scene(SceneCanvas& c) {
  const GradientStop stops[] = {
      {0.0f, "#03060D"},   {0.14f, "#061324"}, {0.3f, "#0A2539"}, {0.44f, "#194256"},
      {0.545f, "#2E4C5C"}, {0.6f, "#584634"},  {0.632f, "#74513A"}, {0.66f, "#402D20"},
      {0.7f, "#21160F"},   {0.8f, "#100A06"},  {1.0f, "#060302"}};
  fill_vertical_gradient(c, stops);
  // Stars can fall as low as 0.85 of the height, so they go in before the ranges.
  scatter_stars(c, 40, 41, 0.14f, 0.0014f);
  paint_sun(c);
  paint_mist_bank(c, 71, 0.44f, 0.5f, 0.55f, 0.26f);
  paint_mist_bank(c, 72, 0.52f, 0.58f, 0.58f, 0.3f);

  const std::size_t w = c.width;
  MountainRange range1{1, 0.497f, far_ridge(w, 185, 385, 0.47f, 0.55f, 0.45f, 1.25f, 0.2f), "#131E28", "#314656",
                       "#B7C9DA", "#6E8698", "#6E5B49", 161, 0.12f, 0.3f, 0.72f, 0.085f};
  paint_mountain_range(c, range1);
  ridge_rim_light(c, range1.ridge, "#E8A468", 0.22f, 0.022f, 0.004f, 0.04f);
  // Haze goes on between two ranges so that it veils the one behind and leaves the next one clear.
  haze_band(c, "#B08C6E", 0.61f, 0.66f, 0.08f, 0.035f);

  MountainRange range2{1, 0.657f, far_ridge(w, 202, 402, 0.64f, 0.6f, 0.4f, 1.2f, 0.17f), "#0A141C", "#22343F",
                       "#9FB4C6", "#54697C", "#5A4A3A", 262, 0.07f, 0.2f, 0.66f, 0.04f};
  paint_mountain_range(c, range2);
  ridge_rim_light(c, range2.ridge, "#D08E58", 0.16f, 0.018f, 0.004f, 0.02f);
  haze_band(c, "#6B5745", 0.73f, 0.79f, 0.16f, 0.03f);

  // The two near ranges carry no snow, so their snow colours never show.
  MountainRange range3{0, 0.0f, far_ridge(w, 303, 503, 0.79f, 0.5f, 0.5f, 1.15f, 0.09f), "#060F14", "#18272D",
                       "#000000", "#000000", std::nullopt, 303, 0.0f, 0.4f, 0.44f, 0.12f};
  paint_mountain_range(c, range3);

  std::vector<float> ridge4 = ridge_profile(w, 2, 5, 404);
  // Flips the profile so that high values become peaks: 1 maps to 0.905 and 0 to 0.935.
  for (float& v : ridge4) v = 0.905f + 0.03f * (1.0f - v);
  MountainRange range4{0, 0.0f, ridge4, "#030607", "#08100F", "#000000", "#000000", std::nullopt, 404, 0.0f, 0.4f,
                       0.2f, 0.12f};
  paint_mountain_range(c, range4);

  const std::vector<float> tree_line = raised(ridge4, 0.006f);
  paint_conifers(c, tree_line, 26, 17, hex("#020505"), 0.024f);
  paint_conifers(c, raised(ridge4, 0.03f), 14, 91, hex("#040808"), 0.015f);
  // Follows the raised tree line, not the bare ridge.
  ridge_rim_light(c, tree_line, "#6B4E3A", 0.09f, 0.01f, 0.003f, 0.0f);
  add_vignette(c, 0.36f);
  // Grain comes after the vignette, which would otherwise weaken it towards the corners.
  add_grain(c, 0.01f);
}

}  // namespace quobra::scenes
