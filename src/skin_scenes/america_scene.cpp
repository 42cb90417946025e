// "america": a night sky over seven red stripes, rows of small stars and one
// large star with a blue glow.
#include "skin_scenes/america_scene.h"

#include <array>

#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"

namespace quobra::scenes {

namespace {

// Ten outline points clockwise on screen from the top point; the offsets are
// fractions of their own sides, so the star widens with the canvas aspect.
std::array<ScenePoint, 10> star_outline(float cx, float cy, float outer, float inner) {
  std::array<ScenePoint, 10> points;
  for (std::size_t k = 0; k < 10; ++k) {
    const float theta = (-90.0f + 36.0f * as_float(k)) * 0.017453292f;
    const float rho = k % 2 == 0 ? outer : inner;
    points[k] = {cx + rho * cosf(theta), cy + rho * sinf(theta)};
  }
  return points;
}

}  // namespace

std::vector<ScenePoint> america_small_star_centres() {
  std::vector<ScenePoint> centres;
  for (int b = 0; b < 5; ++b) {
    for (int j = 0; j < 4; ++j) {
      float x = 0.12f + 0.185f * static_cast<float>(b);
      if (j % 2 == 1) x += 0.09f;
      const float y = 0.12f + 0.085f * static_cast<float>(j);
      if (x > 0.86f) continue;
      centres.push_back({x, y});
    }
  }
  return centres;
}

void paint_america_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#071229"}, {0.55f, "#0A1A3C"}, {1.0f, "#050B1A"}};
  fill_vertical_gradient(c, stops);
  scatter_stars(c, 90, 23, 0.7f, 0.0014f);
  for (int i = 0; i < 7; ++i) {
    const float top = 0.56f + 0.062f * static_cast<float>(i);
    const CoverageMask stripe = fade_mask_vertical(box(c, 0.0f, top, 1.0f, top + 0.031f, 1.2f), 0.54f, 0.6f);
    paint(c, stripe, hex(i % 2 == 0 ? "#A61E2E" : "#8C1626"));
  }
  for (const ScenePoint& centre : america_small_star_centres()) {
    const auto outline = star_outline(centre.x, centre.y, 0.028f, 0.011f);
    const CoverageMask star = polygon(c, std::span<const ScenePoint>(outline), 0.4f);
    paint(c, star, hex("#EDF1FA"));
    add(c, blur_mask(star, 3.0f), hex("#9FC0FF"), 0.25f);
  }
  const auto large = star_outline(0.76f, 0.33f, 0.16f, 0.065f);
  const CoverageMask star = polygon(c, std::span<const ScenePoint>(large), 0.6f);
  add(c, blur_mask(star, 14.0f), hex("#3E6BFF"), 0.1f);
  paint(c, constant_mask(star, 0.05f), hex("#DCE6FF"));
  add_vignette(c, 0.35f);
  add_grain(c, 0.012f);
}

}  // namespace quobra::scenes
