// "cs": a dusty desert town at dusk.
#include "skin_scenes/cs_scene.h"

#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"

namespace quobra::scenes {

namespace {

// Fills the field with a Gaussian spot; the field is reused for both glows.
void fill_glow(SceneCanvas& canvas, ValueField& field, float cx, float cy, float sx, float sy) {
  // Every pixel is overwritten, so the field needs no clearing between glows, but it must be as
  // large as the canvas. At a distance of sx or sy from the centre the value is e^-1, about 0.37.
  const float W = as_float(canvas.width);
  const float H = as_float(canvas.height);
  for (std::size_t j = 0; j < canvas.height; ++j) {
    const float dy = (pixel_centre(j, H) - cy) / sy;
    for (std::size_t i = 0; i < canvas.width; ++i) {
      const float dx = (pixel_centre(i, W) - cx) / sx;
      field.at(i, j) = expf(-(dx * dx + dy * dy));
    }
  }
}

// A packing case in its five layers. The boxes are the table's own
// figures, not products of the case's width, so they match to the last bit.
struct PackingCase {
  float x0, y0, x1, y1;          // body
  float highlight_bottom;        // top highlight from y0 down to here
  float plank1, plank2;          // plank tops; each plank is 0.008 high
  float upright_x0, upright_x1;  // the vertical board
  std::string_view body, plank;
};

// The upright is painted last so that it crosses over both planks and the highlight.
void paint_packing_case(SceneCanvas& c, const PackingCase& k) {
  const SceneColour plank = hex(k.plank);
  paint_box(c, k.x0, k.y0, k.x1, k.y1, 0.6f, hex(k.body));
  add_box(c, k.x0, k.y0, k.x1, k.highlight_bottom, 0.3f, hex("#C9A06A"), 0.35f);
  paint_box(c, k.x0, k.plank1, k.x1, k.plank1 + 0.008f, 0.3f, plank);
  paint_box(c, k.x0, k.plank2, k.x1, k.plank2 + 0.008f, 0.3f, plank);
  paint_box(c, k.upright_x0, k.y0, k.upright_x1, k.y1, 0.3f, plank);
}

// The order is the paint order: the second case covers the lower right corner of the first.
constexpr PackingCase kCases[] = {
    {0.04f, 0.7f, 0.3f, 0.8872f, 0.713f, 0.7624f, 0.8248f, 0.1596f, 0.1804f, "#7A5A34", "#5C4226"},
    {0.22f, 0.78f, 0.52f, 0.996f, 0.795f, 0.852f, 0.924f, 0.358f, 0.382f, "#5A4326", "#402D1A"},
    {0.78f, 0.74f, 1.0f, 0.8984f, 0.751f, 0.7928f, 0.8456f, 0.8812f, 0.8988f, "#5A4326", "#402D1A"},
};

// Buildings run from left to right, all standing on Y = 0.72. One generator gives width, height
// and then a draw for each window place, lit or not, so a change to the window spacing also
// reshapes every later building.
void paint_buildings(SceneCanvas& c) {
  SceneRng rng(9);
  float x = -0.02f;
  // A step is at least 0.05 + 0.012 wide, so the loop ends.
  while (x < 1.02f) {
    const float w = rng.next_f32() * 0.1f + 0.05f;
    // The exponent above 1 favours low buildings; heights run from 0.06 to 0.28. The lowest has
    // its top at 0.66 and room for one window row, at 0.68.
    const float h = powf(rng.next_f32(), 1.4f) * 0.22f + 0.06f;
    const float top = 0.72f - h;
    paint_box(c, x, top, x + w, 0.72f, 0.6f, hex("#5E4A34"));
    add_box(c, x, top, x + 0.004f, 0.72f, 0.4f, hex("#A88A5E"), 0.35f);
    for (float y = top + 0.02f; y < 0.7f; y += 0.035f) {
      // A window is 0.007 wide, so this limit keeps it at least 0.003 inside the right wall.
      for (float wx = x + 0.012f; wx < (x + w) - 0.01f; wx += 0.022f) {
        if (rng.next_f32() < 0.18f) {
          add_box(c, wx, y, wx + 0.007f, y + 0.012f, 0.4f, hex("#FFD08A"), 0.3f);
        }
      }
    }
    x = x + (w + 0.012f);
  }
}

void paint_reticle(SceneCanvas& c) {
  const SceneColour green = hex("#B6E33A");
  add(c, blur_mask(ellipse(c, 0.74f, 0.28f, 0.09f, 0.09f, 1.2f), 8.0f), green, 0.14f);
  paint_segment(c, 0.77f, 0.28f, 0.79f, 0.28f, 0.0022f, 0.5f, green);
  paint_segment(c, 0.71f, 0.28f, 0.69f, 0.28f, 0.0022f, 0.5f, green);
  paint_segment(c, 0.74f, 0.31f, 0.74f, 0.33f, 0.0022f, 0.5f, green);
  paint_segment(c, 0.74f, 0.25f, 0.74f, 0.23f, 0.0022f, 0.5f, green);
  paint_ellipse(c, 0.74f, 0.28f, 0.006f, 0.006f, 0.5f, green);
  // Each pair is the direction of a corner from the centre. The arms point away from the centre:
  // for {1, 1} they start at (0.81, 0.35) and run to X = 0.828 and to Y = 0.368.
  const float corners[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  for (const auto& d : corners) {
    const float px = 0.74f + 0.07f * d[0];
    const float py = 0.28f + 0.07f * d[1];
    paint_segment(c, px, py, px + 0.018f * d[0], py, 0.0018f, 0.4f, green);
    paint_segment(c, px, py, px, py + 0.018f * d[1], 0.0018f, 0.4f, green);
  }
}

}  // namespace

std::optional<std::array<ScenePoint, 7>> next_cs_stain(SceneRng& rng) {
  const float cx = rng.next_f32() * 1.1f - 0.05f;
  const float cy = rng.next_f32() * 1.1f - 0.05f;
  // The bounds are strict and both must hold: a centre at (0.5, 0.9) is kept because it is near
  // the bottom. Leaving here, before the size is drawn, fixes where the next candidate's draws
  // begin.
  if (0.25f < cx && cx < 0.9f && 0.1f < cy && cy < 0.8f) return std::nullopt;
  const float r = rng.next_f32() * 0.08f + 0.05f;
  std::array<ScenePoint, 7> points;
  for (std::size_t k = 0; k < 7; ++k) {
    // Radii vary from 0.7 to 1.2 times r, and the angles only increase, so the outline is uneven
    // but does not cross itself.
    const float rho = (rng.next_f32() * 0.5f + 0.7f) * r;
    const float a = 6.2831855f * as_float(k) / 7.0f;
    points[k] = {cx + rho * cosf(a), cy + 0.7f * rho * sinf(a)};
  }
  return points;
}

void paint_cs_scene(SceneCanvas& c) {
  const GradientStop stops[] = {
      {0.0f, "#2A2A34"}, {0.35f, "#4A4038"}, {0.62f, "#8A6E4E"}, {0.85f, "#B08C60"}, {1.0f, "#6A4F34"}};
  fill_vertical_gradient(c, stops);
  {
    ValueField glow = blank_mask(c);
    fill_glow(c, glow, 0.28f, 0.5f, 0.2f, 0.16f);
    add(c, glow, hex("#FFC26B"), 0.3f);
    fill_glow(c, glow, 0.28f, 0.5f, 0.055f, 0.05f);
    add(c, glow, hex("#FFE9C0"), 0.45f);
  }
  paint_buildings(c);
  for (const PackingCase& k : kCases) paint_packing_case(c, k);
  paint_box(c, 0.66f, 0.36f, 0.69f, 0.72f, 0.4f, hex("#4A3A28"));
  paint_box(c, 0.63f, 0.36f, 0.72f, 0.38f, 0.4f, hex("#4A3A28"));
  // The wide blur lays dust over the feet of the buildings, which end at 0.72, so it must follow
  // them.
  add_box(c, 0.0f, 0.57f, 1.0f, 0.73f, 16.0f, hex("#D8B27A"), 0.22f);
  paint_reticle(c);
  SceneRng stains(21);
  // This counts candidates, not stains; fewer are painted whenever one is skipped.
  for (int k = 0; k < 26; ++k) {
    if (const auto points = next_cs_stain(stains)) {
      paint(c, polygon(c, std::span<const ScenePoint>(*points), 2.0f), hex("#3E3A22"), 0.2f);
    }
  }
  add_vignette(c, 0.34f);
  add_grain(c, 0.01f);
}

}  // namespace quobra::scenes
