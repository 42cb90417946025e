// "sushi": a wooden counter seen from above with three rolls, a salmon
// nigiri, chopsticks, a soy dish with wasabi and scattered sesame.
//
// The layers as drawn have no shadows under the rolls and the nigiri: light
// of #000000 changes no pixel, so those steps are left out (no draw depends
// on them) rather than turned into shadows of our own.
#include <vector>

#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/scene_rng.h"

namespace quobra::scenes {

namespace {

// size is a fraction of the roll's radius: 0.38 in a roll of radius 0.085 gives a piece of radius
// 0.0323 before jitter.
struct Filling {
  std::string_view colour;
  float size;
};

// x, y and r are canvas fractions. set is an index into kFillingSets and also shifts the jitter of
// the filling outlines, so changing it alters the shapes as well as the colours.
struct Roll {
  float x, y, r;
  int set;
  std::uint64_t grain_seed;  // the integer part of 1000 x
};

// Order matters: the first filling is moved to the right, the later ones to the left and down, and
// each is painted over those before it.
const std::vector<Filling> kFillingSets[] = {
    {{"#E4603A", 0.38f}, {"#F6C08A", 0.18f}},
    {{"#E4603A", 0.34f}, {"#7FAE4C", 0.24f}, {"#F6C08A", 0.14f}},
    {{"#F0A03C", 0.34f}, {"#D8E8B0", 0.2f}},
};

constexpr Roll kRolls[] = {{0.25f, 0.615f, 0.085f, 0, 250}, {0.5f, 0.56f, 0.097f, 1, 500},
                           {0.74f, 0.63f, 0.08f, 2, 740}};

// Paints one roll from the outside in, each layer over the last: dark rim with a highlight, pale
// disc, grains, shading, then the fillings. The ellipses for rim, disc and shading scale with r,
// while the single grains keep a fixed size.
void paint_roll(SceneCanvas& c, const Roll& roll) {
  const float x = roll.x;
  const float y = roll.y;
  const float r = roll.r;
  paint_ellipse(c, x, y, r, 0.93f * r, 1.4f, hex("#101C15"));
  add_ellipse(c, x - 0.25f * r, y - 0.35f * r, 0.75f * r, 0.3f * r, 1.1f, hex("#44604C"), 0.28f);
  paint_ellipse(c, x, y, 0.72f * r, 0.67f * r, 1.0f, hex("#EDE2CB"));
  {
    // Grains are merged by maximum, so overlapping ones do not brighten
    // each other.
    CoverageMask grains = blank_mask(c);
    // Each roll has its own generator, so changing one leaves the grains of the others alone. A
    // grain takes two draws, angle first and then distance; swapping them would change the
    // picture.
    SceneRng rng(roll.grain_seed);
    for (int k = 0; k < 40; ++k) {
      const float angle = rng.next_f32() * 6.2831855f;
      // An exponent of 0.5 would spread the grains evenly over the disc; 0.55 draws them slightly
      // towards the centre. A draw of 0.25 gives about 0.47 x 0.64 r = 0.30 r. The largest
      // distance, 0.64 r, keeps grain centres inside the pale disc of 0.72 r.
      const float d = powf(rng.next_f32(), 0.55f) * r * 0.64f;
      max_ellipse_into(grains, x + cosf(angle) * d, y + sinf(angle) * d * 0.92f, 0.0048f, 0.0068f, 0.5f);
    }
    add(c, grains, hex("#FFFFFF"), 0.42f);
  }
  add_ellipse(c, x, y, 0.8f * r, 0.74f * r, 1.2f, hex("#B9AE96"), 0.16f);
  paint_ellipse(c, x, y + 0.1f * r, 0.42f * r, 0.34f * r, 1.2f, hex("#B0A28A"), 0.3f);
  // Radius factors between 0.5 and 1.2 for the seven corners. They are worked out once per roll,
  // so its fillings share the same uneven outline at different sizes.
  float jitter[7];
  for (int m = 0; m < 7; ++m) {
    jitter[m] = 0.85f + 0.35f * sinf(static_cast<float>(roll.set) + 2.7f * static_cast<float>(m));
  }
  const std::vector<Filling>& set = kFillingSets[roll.set];
  for (std::size_t q = 0; q < set.size(); ++q) {
    // Grows with the roll: 0.012 at a radius of 0.09, about 0.0113 at 0.085. The downward offset
    // of the later fillings is fixed.
    const float shift = 0.012f * r / 0.09f;
    const ScenePoint centre = q == 0 ? ScenePoint{x + shift, y} : ScenePoint{x - shift, y + 0.012f};
    const float v = set[q].size * r;
    std::vector<ScenePoint> points;
    for (int m = 0; m < 7; ++m) {
      const float a = 6.2831855f * static_cast<float>(m) / 7.0f;
      points.push_back({centre.x + v * jitter[m] * cosf(a), centre.y + v * jitter[m] * sinf(a) * 0.9f});
    }
    paint(c, polygon(c, std::span<const ScenePoint>(points), 0.6f), hex(set[q].colour));
  }
}

}  // namespace

// Paints from back to front: backdrop and lamp glow, counter, rolls, nigiri, chopsticks, soy dish,
// wasabi and sesame. Vignette and grain come last so that they act on the finished picture.
void paint_sushi_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#0A0F0D"}, {0.4f, "#101813"}, {0.7f, "#141E18"}, {1.0f, "#070B09"}};
  fill_vertical_gradient(c, stops);
  {
    // A glow centred near the top edge; at 0.55 to one side of its centre it has dropped to
    // exp(-1), about 0.37.
    const ValueField lamp = pixel_field(c, [](float X, float Y) {
      const float dx = (X - 0.42f) / 0.55f;
      const float dy = (Y - 0.02f) / 0.55f;
      return expf(-(dx * dx + dy * dy));
    });
    add(c, lamp, hex("#FFE7BC"), 0.1f);
  }
  {
    const CoverageMask counter =
        polygon(c, {{-0.05f, 0.6f}, {1.05f, 0.55f}, {1.05f, 0.92f}, {-0.05f, 0.97f}}, 1.0f);
    paint(c, counter, hex("#3E2C1D"));
    // A copy, because scale_rows changes the mask and the lines below still need the whole
    // counter.
    CoverageMask top_light = counter;
    // The edges are given high to low, so the light is full down to Y = 0.56, half at 0.59 and
    // gone from 0.62 on.
    scale_rows(top_light, [](float Y) { return smoothstep(0.62f, 0.56f, Y); });
    add(c, top_light, hex("#8A6A44"), 0.3f);
    for (int i = 0; i < 6; ++i) {
      const float t = 0.64f + 0.045f * static_cast<float>(i);
      paint(c, mask_multiply(box(c, 0.0f, t, 1.0f, t + 0.0022f, 0.4f), counter), hex("#241708"), 0.55f);
    }
  }
  paint_box(c, -0.05f, 0.6f, 1.05f, 0.615f, 0.8f, hex("#1A1A17"), 0.8f);
  for (const Roll& roll : kRolls) paint_roll(c, roll);
  paint_ellipse(c, 0.895f, 0.695f, 0.1f, 0.048f, 0.9f, hex("#EDE2CB"));
  add_ellipse(c, 0.87f, 0.686f, 0.06f, 0.02f, 1.0f, hex("#FFFFFF"), 0.3f);
  paint_segment(c, 0.805f, 0.672f, 0.985f, 0.648f, 0.032f, 0.9f, hex("#E87444"));
  add_segment(c, 0.805f, 0.666f, 0.985f, 0.642f, 0.014f, 1.0f, hex("#F4A070"), 0.55f);
  // Five stripes with t from 0 to 1. Their centres go from (0.825, 0.672) to (0.975, 0.65), rising
  // to the right along with the salmon.
  for (int j = 0; j < 5; ++j) {
    const float t = 0.25f * static_cast<float>(j);
    const float x = 0.82f + 0.15f * t;
    const float y = 0.672f - 0.022f * t;
    paint_segment(c, x, y - 0.016f, x + 0.01f, y + 0.016f, 0.0032f, 0.6f, hex("#FFD6B8"), 0.5f);
  }
  paint_segment(c, 0.0f, 0.24f, 0.46f, 0.16f, 0.0075f, 0.7f, hex("#C7A06A"));
  paint_segment(c, 0.0f, 0.285f, 0.47f, 0.195f, 0.0075f, 0.7f, hex("#AF8952"));
  paint_ellipse(c, 0.18f, 0.86f, 0.105f, 0.055f, 0.8f, hex("#141210"));
  // Smaller and set slightly higher than the dish, so the dish shows as a rim that is wider at the
  // front: about 0.017 below and 0.001 above.
  paint_ellipse(c, 0.18f, 0.852f, 0.092f, 0.046f, 0.8f, hex("#2C130C"));
  add_ellipse(c, 0.16f, 0.842f, 0.035f, 0.014f, 0.8f, hex("#FFE9C9"), 0.22f);
  paint_ellipse(c, 0.36f, 0.86f, 0.03f, 0.023f, 0.7f, hex("#7FAE4C"));
  add_ellipse(c, 0.352f, 0.853f, 0.012f, 0.008f, 0.7f, hex("#D7F0A8"), 0.45f);
  // A separate generator, independent of the rolls. x is drawn before y; the seeds land between
  // 0.05 and 0.95 across and 0.72 and 0.95 down.
  SceneRng rng(9);
  for (int k = 0; k < 14; ++k) {
    const float x = 0.05f + 0.9f * rng.next_f32();
    const float y = 0.72f + 0.23f * rng.next_f32();
    paint_ellipse(c, x, y, 0.004f, 0.003f, 0.5f, hex("#E8D9B8"), 0.7f);
  }
  add_vignette(c, 0.36f);
  add_grain(c, 0.012f);
}

}  // namespace quobra::scenes
