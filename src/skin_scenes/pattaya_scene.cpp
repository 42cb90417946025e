// "pattaya": a purple night street with lit windows, three framed neon
// signs, two palms and a pink and cyan glow along the ground.
#include "skin_scenes/pattaya_scene.h"

#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/scene_rng.h"

namespace quobra::scenes {

namespace {

// Paints a night street back to front: a gradient with two colour halos, then buildings, signs and
// palms over them, then light along the ground, with vignette and grain last. Positions are
// fractions of the canvas, y growing downward. The sign table feeds both the painting loop and the
// function reporting the texts, which share one shortening helper, so the two agree.
struct NeonSign {
  std::string_view colour;
  float x, y, width, height;
  std::string_view word;
};

constexpr NeonSign kSigns[] = {
    {"#FF2E9A", 0.06f, 0.3f, 0.03f, 0.2f, "HOTEL"},
    {"#20D8FF", 0.15f, 0.46f, 0.022f, 0.1f, "BAR"},
    {"#FFD23F", 0.78f, 0.36f, 0.028f, 0.16f, "CLUB"},
};

void paint_buildings(SceneCanvas& c) {
  // The fixed seed and the order of draws make the skyline: width, height, then one draw per
  // window and a second only for lit ones. Changing the window grid therefore shifts the buildings
  // that follow.
  SceneRng rng(8);
  float x = -0.03f;
  while (x < 1.03f) {
    const float w = rng.next_f32() * 0.075f + 0.045f;
    // The power favours low buildings: a draw of 0.5 gives about 0.2, putting the roof near y 0.6.
    const float h = powf(rng.next_f32(), 1.5f) * 0.28f + 0.1f;
    const float top = 0.8f - h;
    paint_box(c, x, top, x + w, 0.86f, 0.5f, hex("#0A0614"));
    for (float y = top + 0.02f; y < 0.83f; y += 0.028f) {
      for (float wx = x + 0.008f; wx < (x + w) - 0.008f; wx += 0.018f) {
        if (rng.next_f32() >= 0.28f) continue;
        const SceneColour lit = hex(rng.next_f32() < 0.6f ? "#FFC56B" : "#7FE9FF");
        add_box(c, wx, y, wx + 0.006f, y + 0.01f, 0.4f, lit, 0.35f);
      }
    }
    x = x + (w + 0.008f);
  }
}

// The signs are too narrow for whole words: each shows its first three
// letters.
std::string_view sign_text(const NeonSign& sign) { return sign.word.substr(0, 3); }

void paint_sign(SceneCanvas& c, const NeonSign& sign) {
  const SceneColour colour = hex(sign.colour);
  const float x1 = sign.x + sign.width;
  const float y1 = sign.y + sign.height;
  const CoverageMask frame = mask_subtract(box(c, sign.x, sign.y, x1, y1, 0.5f),
                                           box(c, sign.x + 0.005f, sign.y + 0.008f, x1 - 0.005f, y1 - 0.008f, 0.5f));
  // The glow goes in first, so the frame painted next stays crisp on top of it.
  add(c, blur_mask(frame, 7.0f), colour, 0.7f);
  paint(c, frame, toward_white(colour, 0.35f));
  neon_text_mask(c, sign_text(sign), colour, sign.x + 0.006f, sign.y + 0.02f, 0.01f, 5.0f, 0.55f);
}

void paint_palm(SceneCanvas& c, float cx, float cy) {
  const SceneColour dark = hex("#07030C");
  for (int i = 0; i < 14; ++i) {
    // Fans 14 fronds over 2.4 radians around straight up, from -2.77 to -0.37. Each sine is
    // negative, so every tip lies above the crown.
    const float a = (static_cast<float>(i) / 13.0f - 0.5f) * 2.4f - 1.5707964f;
    const float L = cosf(2.3f * static_cast<float>(i)) * 0.05f + 0.1f;
    paint_segment(c, cx, cy, cx + cosf(a) * L, cy + sinf(a) * L * 0.7f, 0.006f, 0.6f, dark);
  }
  paint_box(c, cx - 0.006f, cy, cx + 0.006f, 0.9f, 0.5f, dark);
}

}  // namespace

// Reads the table by index: a fourth sign would be painted but not returned.
std::array<std::string_view, 3> pattaya_sign_texts() {
  return {sign_text(kSigns[0]), sign_text(kSigns[1]), sign_text(kSigns[2])};
}

void paint_pattaya_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#07040F"}, {0.45f, "#120820"}, {0.75f, "#1D0B22"}, {1.0f, "#08040C"}};
  fill_vertical_gradient(c, stops);
  add_ellipse(c, 0.55f, 0.62f, 0.45f, 0.45f, 1.2f, hex("#FF2E9A"), 0.1f);
  add_ellipse(c, 0.2f, 0.55f, 0.32f, 0.32f, 1.2f, hex("#20D8FF"), 0.08f);
  paint_buildings(c);
  for (const NeonSign& sign : kSigns) paint_sign(c, sign);
  paint_palm(c, 0.9f, 0.58f);
  paint_palm(c, 0.96f, 0.64f);
  add_box(c, 0.0f, 0.86f, 1.0f, 0.94f, 6.0f, hex("#FF2E9A"), 0.1f);
  add_box(c, 0.0f, 0.88f, 1.0f, 0.93f, 8.0f, hex("#20D8FF"), 0.06f);
  add_vignette(c, 0.4f);
  add_grain(c, 0.012f);
}

}  // namespace quobra::scenes
