// "burgers": a burger bar at night: a tiled wall, a pink neon ring behind a
// burger, the neon words BURGERS and TOKYO, six neon tubes and a lit
// counter.
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/scene_rng.h"

namespace quobra::scenes {

namespace {

// Grout lines: full rows near the eighths of the height, and in other rows
// the columns near the sevenths of the width.
ValueField wall_grout(const SceneCanvas& c) {
  // A coordinate within 0.03 of a cell's end counts as grout, so a line takes 6 percent of its
  // cell. At Y = 0.126 the product is 1.008, whose fraction 0.008 lies 0.492 from the middle.
  return pixel_field(c, [](float X, float Y) {
    if (fabsf(fract(Y * 8.0f) - 0.5f) > 0.47f) return 1.0f;
    return fabsf(fract(X * 7.0f) - 0.5f) > 0.47f ? 1.0f : 0.0f;
  });
}

void paint_burger(SceneCanvas& c) {
  CoverageMask bun = ellipse(c, 0.645f, 0.485f, 0.155f, 0.105f, 0.9f);
  // The ramp falls from full weight at 0.495 to none at 0.535, which cuts the ellipse to a dome.
  // Highlight, rim and seeds all start from this cut mask.
  scale_rows(bun, [](float Y) { return smoothstep(0.535f, 0.495f, Y); });
  paint(c, bun, hex("#C87F35"));
  {
    ValueField highlight = pixel_field(c, [](float X, float Y) {
      const float dx = X - 0.625f;
      const float dy = Y - 0.425f;
      return clamp01(1.0f - (dx * dx + dy * dy) / 0.02f);
    });
    mask_multiply_in_place(highlight, bun);
    add(c, highlight, hex("#FFD79A"), 0.55f);
  }
  {
    CoverageMask rim = bun;
    // This ramp is the reverse of the cut above, so their product is a band between 0.495 and
    // 0.535 alone; halfway, at 0.515, it is 0.5 * 0.5 = 0.25.
    scale_rows(rim, [](float Y) { return smoothstep(0.495f, 0.535f, Y); });
    add(c, rim, hex("#7A4318"), 0.35f);
  }
  SceneRng rng(4);
  for (int k = 0; k < 12; ++k) {
    const float angle = rng.next_f32() * 3.1415927f;
    // An exponent below 1 pushes the seeds away from the middle: a draw of 0.25 becomes about
    // 0.47.
    const float r = powf(rng.next_f32(), 0.55f);
    const CoverageMask seed =
        ellipse(c, 0.645f + cosf(angle) * 0.13f * r, 0.478f - sinf(angle) * 0.072f * r, 0.0065f, 0.009f, 0.6f);
    paint(c, mask_multiply(seed, bun), hex("#FFF3D4"), 0.95f);
  }
}

void paint_fillings(SceneCanvas& c) {
  paint_box(c, 0.495f, 0.52f, 0.795f, 0.544f, 0.6f, hex("#F2B03C"));
  paint(c, polygon(c, {{0.745f, 0.522f}, {0.835f, 0.56f}, {0.745f, 0.56f}}, 0.6f), hex("#F2B03C"));
  add_box(c, 0.495f, 0.522f, 0.795f, 0.53f, 0.4f, hex("#FFDD8A"), 0.5f);
  paint_box(c, 0.5f, 0.546f, 0.79f, 0.584f, 0.9f, hex("#38180E"));
  add_box(c, 0.505f, 0.55f, 0.785f, 0.56f, 0.5f, hex("#8A4A2A"), 0.45f);
  add_box(c, 0.505f, 0.576f, 0.785f, 0.583f, 0.4f, hex("#1C0A05"), 0.8f);
  // The ellipses are 0.042 wide but 0.028 apart, so they overlap, and they reach from 0.484 to
  // 0.806, beyond both halves of the bun.
  for (int i = 0; i < 11; ++i) {
    const float x = 0.505f + 0.028f * static_cast<float>(i);
    paint_ellipse(c, x, i % 2 == 0 ? 0.594f : 0.602f, 0.021f, 0.014f, 0.6f, hex("#3E9E44"));
  }
  paint_box(c, 0.505f, 0.586f, 0.785f, 0.596f, 0.6f, hex("#5CC05C"));
  paint_box(c, 0.515f, 0.604f, 0.775f, 0.648f, 2.2f, hex("#C0762F"));
  add_box(c, 0.535f, 0.612f, 0.755f, 0.622f, 1.1f, hex("#FFC98A"), 0.45f);
  add_box(c, 0.515f, 0.64f, 0.775f, 0.648f, 1.1f, hex("#5E3012"), 0.6f);
}

struct NeonTube {
  float glow_x0, glow_x1, core_x0, core_x1;
  std::string_view glow;
};

// The blurred light goes on first and the pale core over it, 0.006 inside the tube's top and
// bottom; in the other order the light would tint the core.
void paint_tube(SceneCanvas& c, const NeonTube& tube, float y) {
  add(c, blur_mask(box(c, tube.glow_x0, y, tube.glow_x1, y + 0.075f, 0.8f), 8.0f), hex(tube.glow), 0.4f);
  paint_box(c, tube.core_x0, y + 0.006f, tube.core_x1, y + 0.069f, 0.7f, hex("#FFE3EE"));
}

}  // namespace

void paint_burgers_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#160A07"}, {0.5f, "#24110C"}, {0.86f, "#160A08"}, {1.0f, "#0B0504"}};
  fill_vertical_gradient(c, stops);
  add(c, wall_grout(c), hex("#3A1B14"), 0.45f);
  for (int i = 0; i < 7; ++i) {
    const float y = static_cast<float>(i) / 7.0f;
    add_box(c, 0.0f, y + 0.001f, 1.0f, y + 0.004f, 0.3f, hex("#0F0605"), 0.5f);
  }
  {
    // Two ellipses 0.01 apart in radius leave a thin ring, whose mask serves both glows and then
    // the pale tube painted over them.
    const CoverageMask ring = mask_subtract(ellipse(c, 0.645f, 0.54f, 0.195f, 0.195f, 1.2f),
                                            ellipse(c, 0.645f, 0.54f, 0.185f, 0.185f, 1.2f));
    add(c, blur_mask(ring, 16.0f), hex("#FF2E86"), 0.5f);
    add(c, blur_mask(ring, 5.0f), hex("#FF5CA0"), 0.55f);
    paint(c, blur_mask(ring, 0.8f), hex("#FFD9E6"));
  }
  paint_burger(c);
  paint_fillings(c);
  add(c, blur_mask(ellipse(c, 0.645f, 0.56f, 0.16f, 0.13f, 1.4f), 26.0f), hex("#FF7A2F"), 0.18f);
  neon_text_mask(c, "BURGERS", hex("#FF2E86"), 0.06f, 0.085f, 0.0122f, 8.0f, 0.195f);
  neon_text_mask(c, "TOKYO", hex("#FFC24A"), 0.06f, 0.155f, 0.0122f, 8.0f, 0.18f);
  const NeonTube pink{0.885f, 0.905f, 0.891f, 0.899f, "#FF2E86"};
  const NeonTube amber{0.925f, 0.945f, 0.931f, 0.939f, "#FFC24A"};
  // The tops are 0.44, 0.545 and 0.65. With tubes 0.075 high, gaps of 0.03 remain and the lowest
  // ends at 0.725, clear of the counter.
  for (int k = 0; k < 3; ++k) paint_tube(c, pink, 0.44f + 0.105f * static_cast<float>(k));
  for (int k = 0; k < 3; ++k) paint_tube(c, amber, 0.44f + 0.105f * static_cast<float>(k));
  // The counter is painted late so that it hides the grout and glow below 0.87.
  paint_box(c, 0.0f, 0.87f, 1.0f, 1.0f, 1.2f, hex("#180A08"));
  add_box(c, 0.0f, 0.866f, 1.0f, 0.874f, 0.6f, hex("#FF7A2F"), 0.65f);
  add_box(c, 0.0f, 0.874f, 1.0f, 0.9f, 3.0f, hex("#FF7A2F"), 0.1f);
  add_vignette(c, 0.42f);
  add_grain(c, 0.012f);
}

}  // namespace quobra::scenes
