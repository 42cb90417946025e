// "moon": a full moon high on the right of a starry sky, with maria and
// craters on its face and two bands of night cloud, the upper one lit at its
// edges by the moon.
#include "skin_scenes/moon_scene.h"

#include <optional>

#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/scene_rng.h"
#include "skin_scenes/value_noise.h"

namespace quobra::scenes {

namespace {

// Halos, disc, craters and cloud light share this centre. The radius is a fraction of each side,
// so the disc is round only on a square canvas.
constexpr float kMoonX = 0.68f;
constexpr float kMoonY = 0.27f;
constexpr float kMoonR = 0.15f;

// The band table fills this by position, so the field order is part of its meaning. Without a
// moonlight colour the band is painted but gets no added light.
struct CloudBand {
  std::string_view dark, light;
  std::uint32_t seed;
  std::optional<std::string_view> moonlight;
  float moon_x, moon_y, glow_strength, top, bottom;
  std::uint32_t base_cells;
  float threshold;
};

// The blur grows with the halo and with the shorter side, so the glow keeps its look at any size:
// s = 0.36 on a shorter side of 400 gives 64.8. The floor of 2 still softens it on tiny canvases.
void moon_halo(SceneCanvas& c, SceneColour colour, float s) {
  const CoverageMask mask = ellipse(c, kMoonX, kMoonY, s, s, 1.0f);
  const float side = minf(as_float(c.width), as_float(c.height));
  add(c, blur_mask(mask, maxf(s * side * 0.45f, 2.0f)), colour, 0.1f);
}

// The coarse noise decides where cloud is and the finer one how light it is, and the alpha left
// behind then limits the moonlight to the cloud just painted.
void moonlit_cloud_band(SceneCanvas& c, const CloudBand& band) {
  const std::vector<float> n1 = noise_field(c.width, c.height, band.base_cells, 7, band.seed);
  // Twice the base cells, but at least 2 even for a base of 0.
  const std::uint32_t fine = 2 * band.base_cells < 2 ? 2 : 2 * band.base_cells;
  const std::vector<float> n2 = noise_field(c.width, c.height, fine, 5, band.seed + 9);
  const SceneColour dark = hex(band.dark);
  const SceneColour light = hex(band.light);
  ValueField alpha = blank_mask(c);
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    const float y = pixel_centre(j, H);
    // Rises around the top and falls around the bottom. For 0.34 and 0.46 the rise (0.24 to 0.48)
    // and the fall (0.30 to 0.66) overlap, so the factor stays below 1 and the cloud thin.
    const float b = smoothstep(band.top - 0.1f, band.top + 0.14f, y) * smoothstep(band.bottom + 0.2f, band.bottom - 0.16f, y);
    if (!(b > 0.0f)) continue;
    const float lift = (1.0f - minf(y / maxf(band.bottom, 0.2f), 1.0f)) * 0.35f;
    for (std::size_t i = 0; i < c.width; ++i) {
      const std::size_t at = j * c.width + i;
      const float cover = smoothstep(band.threshold - 0.17f, band.threshold + 0.23f, n1[at]) * b;
      if (!(cover > 0.0f)) continue;
      const float shade = clamp01(powf(clamp01(n2[at] * 0.9f + lift), 1.6f));
      const SceneColour colour{dark.r + (light.r - dark.r) * shade, dark.g + (light.g - dark.g) * shade,
                               dark.b + (light.b - dark.b) * shade};
      const float a = kMoonCloudAlpha * cover;
      paint_pixel(c.pixels[at], colour, a);
      alpha.writable_values()[at] = a;
    }
  }
  if (!band.moonlight) return;
  // The light fades with distance from the moon: at 0.36 a strength of 0.3 is down to about 0.11.
  const ValueField rims = pixel_field(c, [&](float x, float y) {
    const float dx = x - band.moon_x;
    const float dy = y - band.moon_y;
    const float d = sqrtf(dx * dx + dy * dy) / 0.36f;
    return expf(-(d * d)) * band.glow_strength;
  });
  ValueField light_field = blank_mask(c);
  const std::span<float> light_values = light_field.writable_values();
  // Multiplying by the cloud's alpha leaves clear sky unlit and gives dense cloud near the moon
  // the most light.
  for (std::size_t k = 0; k < light_values.size(); ++k) light_values[k] = alpha.values()[k] * rims.values()[k];
  add(c, light_field, hex(*band.moonlight), 1.0f);
}

// Paints the textured face and returns its coverage, which the maria and craters need to stay
// within the soft rim.
CoverageMask paint_moon_disc(SceneCanvas& c) {
  CoverageMask disc = ellipse(c, kMoonX, kMoonY, kMoonR, kMoonR, 0.7f);
  // The picture is painted through the disc, so only the disc's box of it
  // is worked out.
  const MaskBox& box = disc.box();
  const std::vector<float> texture = noise_field_in(c.width, c.height, box, 9, 4, 21);
  // The picture and the texture are indexed like the whole canvas although only the box is filled,
  // so the index must use the canvas width.
  std::vector<ScenePixel> image(c.pixels.size());
  const float W = as_float(c.width);
  const float H = as_float(c.height);
  for (std::size_t j = box.y0; j < box.y1; ++j) {
    const float y = pixel_centre(j, H);
    for (std::size_t i = box.x0; i < box.x1; ++i) {
      const float x = pixel_centre(i, W);
      const std::size_t at = j * c.width + i;
      // Lighter toward the upper left, from #F6F2E2 to #D9D4C2 before the
      // texture.
      const float shade = clamp01(0.55f - 0.45f * ((x - kMoonX) / kMoonR * 0.45f + (y - kMoonY) / kMoonR * 0.55f));
      // A texture value of 0.6 leaves the colour unchanged; lower values darken it and higher ones
      // brighten it.
      const float t = 0.94f + 0.1f * texture[at];
      image[at] = {(0.9647059f - 0.1137255f * shade) * t, (0.9490196f - 0.1176471f * shade) * t,
                   (0.8862745f - 0.1254902f * shade) * t};
    }
  }
  paint_mask_image(c, disc, image);
  return disc;
}

// Noise below e0 leaves the face bare and noise above e1 gets the full stain. The product with the
// disc carries the moon's soft rim over to the stain.
void paint_mare(SceneCanvas& c, const CoverageMask& disc, std::uint32_t base, std::uint32_t seed, float e0, float e1,
                float scale, std::string_view colour) {
  const std::vector<float> n = noise_field_in(c.width, c.height, disc.box(), base, 4, seed);
  // Zero outside the disc, so only the disc's box is worked out.
  CoverageMask mare = blank_mask(c);
  // The loop runs over the mare's own box, so the box has to be set before it.
  mare.cover(disc.box());
  const MaskBox& box = mare.box();
  for (std::size_t j = box.y0; j < box.y1; ++j) {
    for (std::size_t i = box.x0; i < box.x1; ++i) mare.cell(i, j) = disc.at(i, j) * smoothstep(e0, e1, n[j * c.width + i]);
  }
  paint(c, mare, hex(colour), scale);
}

}  // namespace

// The seed is fixed, so the craters are the same on every call. Each takes three draws in a set
// order; changing that moves all the craters after it.
std::array<Crater, 16> moon_craters() {
  std::array<Crater, 16> craters;
  SceneRng rng(5);
  for (Crater& crater : craters) {
    const float a = rng.next_f32() * 6.2831855f;
    // The square root spreads the centres evenly over the area instead of crowding the middle. The
    // 0.15 is the value of kMoonR written out, and 0.82 keeps the centres away from the rim.
    const float r = sqrtf(rng.next_f32()) * 0.15f * 0.82f;
    const float u3 = rng.next_f32();
    crater.centre = {kMoonX + r * cosf(a), kMoonY + r * sinf(a) * 0.95f};
    // The power favours small craters: a draw of 0.5 gives a radius of about 0.0068, while the
    // range is 0.00375 to 0.01425.
    crater.size = (powf(u3, 1.8f) * 0.07f + 0.025f) * 0.15f;
  }
  return craters;
}

void paint_moon_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#080D24"}, {0.35f, "#0E1738"}, {0.7f, "#141D42"}, {1.0f, "#070A18"}};
  fill_vertical_gradient(c, stops);
  // Stars and halos come before the disc, so that the moon is painted over them.
  scatter_stars(c, 240, 11, 1.0f, 0.0018f);
  moon_halo(c, hex("#93A8E8"), 0.36f);
  moon_halo(c, hex("#B6C6FF"), 0.2325f);
  {
    // The enclosing block ends the life of this mask before the cloud bands allocate their own
    // fields.
    const CoverageMask disc = paint_moon_disc(c);
    paint_mare(c, disc, 4, 33, 0.52f, 0.78f, 0.22f, "#A8A695");
    paint_mare(c, disc, 5, 77, 0.58f, 0.82f, 0.14f, "#B4B1A0");
    for (const Crater& crater : moon_craters()) {
      const float x = crater.centre.x;
      const float y = crater.centre.y;
      const float s = crater.size;
      paint(c, mask_multiply(ellipse(c, x, y, s, s, 1.8f), disc), hex("#9E9B8C"), 0.16f);
      // A bright ring from 0.85 to 1.3 of the crater's radius, overlapping the edge of the dark
      // spot; the disc clips both.
      const CoverageMask ring =
          mask_subtract(ellipse(c, x, y, 1.3f * s, 1.3f * s, 1.6f), ellipse(c, x, y, 0.85f * s, 0.85f * s, 1.6f));
      add(c, constant_mask(mask_multiply(ring, disc), 0.7f), hex("#FCF8E9"), 0.1f);
    }
  }
  const CloudBand bands[] = {
      {"#2A3458", "#4C5B8C", 31, "#D3DEFF", kMoonX, kMoonY, 0.3f, 0.34f, 0.46f, 7, 0.58f},
      {"#131A34", "#2D3860", 32, "#A8BCF0", kMoonX, kMoonY, 0.1f, 0.66f, 0.9f, 3, 0.5f},
  };
  // The bands follow the moon because the upper one reaches up to 0.24 and can drift across the
  // lower part of the disc, which ends at 0.42.
  for (const CloudBand& band : bands) moonlit_cloud_band(c, band);
  add_vignette(c, 0.32f);
  add_grain(c, 0.012f);
}

}  // namespace quobra::scenes
