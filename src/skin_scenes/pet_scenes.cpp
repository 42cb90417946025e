// "catlife" and "doglife": a cat on a light warm wall scattered with paw
// prints, and a dog on a green hill under a pale sky with bones and paw
// prints. Each figure is one union of its parts, so its soft glow is no
// brighter where the parts overlap.
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/scene_rng.h"
#include "skin_scenes/value_noise.h"

namespace quobra::scenes {

namespace {

// Paints two pet scenes, each around a figure gathered into a single coverage mask. That mask is
// used three times: blurred for a halo, painted as the fur, and multiplied into markings to keep
// them on the body. Facial details must follow the fur, which would otherwise cover them, and
// vignette and grain close each scene. Paw prints come from generators with fixed seeds, so their
// places repeat from run to run.
ValueField window_light(const SceneCanvas& c, float spread) {
  return pixel_field(c, [spread](float X, float Y) {
    const float dx = (X - 0.22f) / spread;
    const float dy = (Y - 0.24f) / spread;
    // A Gaussian: 1 at the centre and about 0.37 one spread away, so a spread of 0.24 reaches that
    // value at X = 0.46.
    return expf(-(dx * dx + dy * dy));
  });
}

void paint_cat_prints(SceneCanvas& c) {
  const SceneColour paw = hex("#C98A55");
  SceneRng rng(6);
  for (int k = 0; k < 9; ++k) {
    const float x = 0.05f + 0.9f * rng.next_f32();
    const float y = 0.55f + 0.4f * rng.next_f32();
    // Turns the toes around the print while the pad keeps its place. Each print takes three draws
    // in the order x, y, angle; another draw in between would move the prints after it.
    const float a = -0.6f + 1.2f * rng.next_f32();
    paint_ellipse(c, x, y + 0.012f, 0.011f, 0.009f, 0.7f, paw);
    for (float o : {-1.1f, -0.48f, 0.14f, 0.76f}) {
      paint_ellipse(c, x + cosf(a + o) * 0.018f, y + 0.002f + sinf(a + o) * 0.013f, 0.0048f, 0.0048f, 0.6f, paw);
    }
  }
}

void paint_bone(SceneCanvas& c, float x, float y, float theta) {
  const SceneColour bone = hex("#F6F0DE");
  const float cs = cosf(theta);
  const float sn = sinf(theta);
  const ScenePoint a{x - 0.035f * cs, y - 0.035f * sn};
  const ScenePoint b{x + 0.035f * cs, y + 0.035f * sn};
  paint_segment(c, a.x, a.y, b.x, b.y, 0.008f, 0.6f, bone);
  const ScenePoint n{-0.012f * sn, 0.012f * cs};
  for (float t : {-1.0f, 1.0f}) {
    const ScenePoint d{0.008f * t * cs, 0.008f * t * sn};
    const ScenePoint knobs[] = {{a.x + d.x - n.x, a.y + d.y - n.y},
                                {b.x + d.x - n.x, b.y + d.y - n.y},
                                {a.x + d.x + n.x, a.y + d.y + n.y},
                                {b.x + d.x + n.x, b.y + d.y + n.y}};
    for (const ScenePoint& k : knobs) paint_ellipse(c, k.x, k.y, 0.011f, 0.011f, 0.6f, bone);
  }
}

void paint_dog_prints(SceneCanvas& c) {
  const SceneColour paw = hex("#5E7C42");
  SceneRng rng(12);
  for (int k = 0; k < 6; ++k) {
    // Keeps print centres between 0.05 and 0.5, left of the dog's body, whose ellipse begins at
    // 0.66 - 0.16 = 0.5.
    const float x = 0.05f + 0.45f * rng.next_f32();
    const float y = 0.84f + 0.13f * rng.next_f32();
    paint_ellipse(c, x, y + 0.012f, 0.01f, 0.008f, 0.6f, paw);
    for (float phi : {-1.2f, -0.6f, 0.0f, 0.6f}) {
      paint_ellipse(c, x + 0.016f * cosf(phi), y + 0.013f * sinf(phi), 0.0042f, 0.0042f, 0.55f, paw);
    }
  }
}

}  // namespace

void paint_catlife_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#F7E9D2"}, {0.5f, "#F1DCC0"}, {1.0f, "#E4C7A0"}};
  fill_vertical_gradient(c, stops);
  // Two falloffs share one centre: the wide one warms the wall, the narrow one brightens its core.
  add(c, window_light(c, 0.24f), hex("#FFD79A"), 0.35f);
  add(c, window_light(c, 0.1f), hex("#FFC978"), 0.3f);
  paint_cat_prints(c);
  const SceneColour fur = hex("#C97C3F");
  CoverageMask cat = ellipse(c, 0.68f, 0.86f, 0.15f, 0.2f, 1.0f);
  cat = mask_add(cat, ellipse(c, 0.68f, 0.61f, 0.098f, 0.085f, 1.0f));
  cat = mask_add(cat, polygon(c, {{0.59f, 0.57f}, {0.605f, 0.46f}, {0.665f, 0.53f}}, 0.7f));
  // Mirrors the other ear about x 0.68: 0.59 pairs with 0.77, 0.605 with 0.755 and 0.665 with
  // 0.695. Moving the head means moving both.
  cat = mask_add(cat, polygon(c, {{0.77f, 0.57f}, {0.755f, 0.46f}, {0.695f, 0.53f}}, 0.7f));
  cat = mask_add(cat, segment(c, 0.81f, 0.9f, 0.9f, 0.82f, 0.026f, 0.8f));
  // Must precede the fur, which then covers the light inside the figure and leaves the halo around
  // it.
  add(c, blur_mask(cat, 10.0f), hex("#B36A34"), 0.18f);
  paint(c, cat, fur);
  for (float y : {0.76f, 0.805f, 0.85f, 0.895f}) {
    paint(c, mask_multiply(box(c, 0.57f, y, 0.79f, y + 0.012f, 0.6f), cat), hex("#B0652F"), 0.55f);
  }
  paint_ellipse(c, 0.68f, 0.63f, 0.045f, 0.03f, 0.7f, hex("#E7B98A"));
  paint_ellipse(c, 0.625f, 0.915f, 0.038f, 0.03f, 0.7f, fur);
  paint_ellipse(c, 0.735f, 0.915f, 0.038f, 0.03f, 0.7f, fur);
  // Painted after the stripes, so it hides the middle of the upper two; it ends at y 0.825, above
  // the lower two.
  paint_ellipse(c, 0.68f, 0.75f, 0.062f, 0.075f, 0.8f, hex("#E2B183"));
  paint_segment(c, 0.666f, 0.925f, 0.666f, 0.935f, 0.0016f, 0.5f, hex("#8A4A22"), 0.7f);
  paint_segment(c, 0.694f, 0.925f, 0.694f, 0.935f, 0.0016f, 0.5f, hex("#8A4A22"), 0.7f);
  // Both glints sit 0.004 to the left of their eye, so they are shifted alike and not mirrored.
  const float eyes[2][2] = {{0.642f, 0.638f}, {0.718f, 0.714f}};  // eye and glint x
  for (const auto& e : eyes) {
    paint_ellipse(c, e[0], 0.595f, 0.013f, 0.016f, 0.5f, hex("#3A2A1C"));
    add_ellipse(c, e[1], 0.59f, 0.005f, 0.007f, 0.5f, hex("#FFF6E0"), 0.6f);
  }
  paint(c, polygon(c, {{0.672f, 0.618f}, {0.688f, 0.618f}, {0.68f, 0.628f}}, 0.4f), hex("#8C4A2A"));
  const float whiskers[4][4] = {{0.64f, 0.625f, 0.55f, 0.618f},
                                {0.64f, 0.631f, 0.55f, 0.63f},
                                {0.72f, 0.625f, 0.81f, 0.618f},
                                {0.72f, 0.631f, 0.81f, 0.63f}};
  for (const auto& w : whiskers) paint_segment(c, w[0], w[1], w[2], w[3], 0.0018f, 0.5f, hex("#7A4A28"));
  add_ellipse(c, 0.68f, 0.925f, 0.19f, 0.045f, 1.2f, hex("#8A5A30"), 0.25f);
  add_vignette(c, 0.18f);
  add_grain(c, 0.008f);
}

void paint_doglife_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#DDEBF7"}, {0.5f, "#EAF2F7"}, {0.78f, "#D7E3C9"}, {1.0f, "#A9C08B"}};
  fill_vertical_gradient(c, stops);
  add_ellipse(c, 0.8f, 0.18f, 0.16f, 0.16f, 1.4f, hex("#FFF3C8"), 0.6f);
  std::vector<float> hill = noise_profile(c.width, 5, 4, 77);
  // Turns noise into a ridge height for each column, as a fraction of the canvas: a value of 0.5
  // gives 0.81. This has to happen before the silhouette is filled.
  for (float& h : hill) h = 0.8f + 0.02f * h;
  fill_silhouette(c, hill, "#8FAE6B", "#6E8F4E");
  CoverageMask dog = ellipse(c, 0.66f, 0.71f, 0.16f, 0.19f, 1.0f);
  dog = mask_add(dog, ellipse(c, 0.66f, 0.48f, 0.105f, 0.095f, 1.0f));
  dog = mask_add(dog, ellipse(c, 0.57f, 0.47f, 0.045f, 0.075f, 0.9f));
  dog = mask_add(dog, ellipse(c, 0.75f, 0.47f, 0.04f, 0.07f, 0.9f));
  dog = mask_add(dog, ellipse(c, 0.66f, 0.515f, 0.055f, 0.04f, 0.8f));
  dog = mask_add(dog, segment(c, 0.8f, 0.82f, 0.86f, 0.7f, 0.022f, 0.8f));
  dog = mask_add(dog, box(c, 0.56f, 0.78f, 0.61f, 0.86f, 0.8f));
  dog = mask_add(dog, box(c, 0.7f, 0.78f, 0.75f, 0.86f, 0.8f));
  add(c, blur_mask(dog, 10.0f), hex("#8A6236"), 0.18f);
  paint(c, dog, hex("#C79A62"));
  // Clipped by the dog mask and drawn before the nose, eyes and collar, which overlap or adjoin
  // it.
  paint(c, mask_multiply(ellipse(c, 0.66f, 0.58f, 0.065f, 0.1f, 0.8f), dog), hex("#E2C79A"), 0.75f);
  paint_ellipse(c, 0.66f, 0.528f, 0.016f, 0.013f, 0.5f, hex("#2A211A"));
  // Each row holds the eye's x and y, then the glint's, which lies 0.003 left and 0.005 up.
  const float eyes[2][4] = {{0.62f, 0.455f, 0.617f, 0.45f}, {0.7f, 0.455f, 0.697f, 0.45f}};
  for (const auto& e : eyes) {
    paint_ellipse(c, e[0], e[1], 0.012f, 0.014f, 0.5f, hex("#2A211A"));
    add_ellipse(c, e[2], e[3], 0.004f, 0.005f, 0.5f, hex("#FFFFFF"), 0.7f);
  }
  // Reaches 0.075 either side of x 0.66, while the body is about 0.09 wide each way at y 0.555, so
  // the collar fits without clipping.
  paint_box(c, 0.585f, 0.555f, 0.735f, 0.575f, 0.6f, hex("#D9584C"));
  paint_ellipse(c, 0.66f, 0.6f, 0.012f, 0.012f, 0.5f, hex("#F2C14A"));
  paint_bone(c, 0.14f, 0.88f, 0.5f);
  paint_bone(c, 0.3f, 0.94f, -0.2f);
  paint_bone(c, 0.9f, 0.9f, 0.9f);
  // Prints go on after the bones, so one that lands on a bone shows over it.
  paint_dog_prints(c);
  add_vignette(c, 0.14f);
  add_grain(c, 0.008f);
}

}  // namespace quobra::scenes
