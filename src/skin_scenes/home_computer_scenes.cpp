// "msx", "colecovision" and "zx-spectrum": the screens of early home
// computers. They share one recipe: a dark gradient, a screen texture,
// colour graphics, a glowing title in the dot font, faint text lines, a
// cursor of light, vignette and grain.
#include "skin_scenes/home_computer_scenes.h"

#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"

namespace quobra::scenes {

namespace {

// One layer of light: the blur radius given to blur_mask, the colour and the weight with which it
// is added. The colour is a view, so its text must outlive the glow, as literals do.
struct Glow {
  float radius;
  std::string_view colour;
  float strength;
};

// The title mask is kept while its glows and its faint face are laid.
void paint_glowing_title(SceneCanvas& c, std::string_view title, float x, float y, float size,
                         std::span<const Glow> glows, std::string_view colour) {
  const CoverageMask t = text(c, title, x, y, size);
  // Every glow blurs the sharp mask afresh, not the glow before it, so the radii do not build up.
  // An empty list leaves just the faint face.
  for (const Glow& glow : glows) add(c, blur_mask(t, glow.radius), hex(glow.colour), glow.strength);
  paint(c, t, hex(colour), 0.3f);
}

void paint_faint_line(SceneCanvas& c, std::string_view words, float x, float y, float size, std::string_view colour) {
  paint(c, text(c, words, x, y, size), hex(colour), 0.3f);
}

void scan_lines(SceneCanvas& c) {
  for (std::size_t j = 0; j < c.height; ++j) {
    const float k = 0.9f + 0.1f * (0.5f + 0.5f * cosf((as_float(j) + 0.5f) * 3.1415927f / 2.2f));
    ScenePixel* row = c.pixels.data() + j * c.width;
    for (std::size_t i = 0; i < c.width; ++i) {
      row[i].r *= k;
      row[i].g *= k;
      row[i].b *= k;
    }
  }
}

}  // namespace

float msx_bar_end(int line) {
  const int k = (37 * line) % 23;
  return 0.1f + 0.22f + 0.014f * static_cast<float>(k);
}

ValueField zx_character_grid(std::size_t w, std::size_t h) {
  ValueField grid(w, h);
  const float W = as_float(grid.width);
  const float H = as_float(grid.height);
  for (std::size_t j = 0; j < grid.height; ++j) {
    // The row test is the same for a whole pixel row, so it is made once, outside the inner loop.
    // A line covers the 0.03 at either end of a cell.
    const bool full_row = fabsf(fract(pixel_centre(j, H) * 72.0f) - 0.5f) > 0.47f;
    for (std::size_t i = 0; i < grid.width; ++i) {
      const bool line = full_row || fabsf(fract(pixel_centre(i, W) * 64.0f) - 0.5f) > 0.47f;
      grid.at(i, j) = line ? 1.0f : 0.0f;
    }
  }
  return grid;
}

void paint_msx_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#020A20"}, {0.55f, "#03102E"}, {1.0f, "#01061A"}};
  fill_vertical_gradient(c, stops);
  add_ellipse(c, 0.5f, 0.5f, 0.55f, 0.45f, 1.4f, hex("#1B4FFF"), 0.09f);
  // The lines go on before title, text and panel, which therefore keep their full brightness.
  scan_lines(c);
  const Glow glows[] = {{8.0f, "#FF2D2D", 0.15f}, {2.0f, "#FF6A5A", 0.12f}};
  paint_glowing_title(c, "MSX", 0.09f, 0.13f, 0.035f, glows, "#F2F2F2");
  paint_faint_line(c, "BASIC", 0.1f, 0.4f, 0.01f, "#7FA8FF");
  for (int i = 0; i < 7; ++i) {
    const float y = 0.47f + 0.036f * static_cast<float>(i);
    paint_box(c, 0.1f, y, msx_bar_end(i), y + 0.012f, 0.4f, hex("#5C86D8"), 0.55f);
  }
  paint_faint_line(c, "READY", 0.1f, 0.8f, 0.011f, "#BFD4FF");
  // The cursor's place is fixed and not measured from the text, so a change to the word or its
  // size means moving this box too.
  add_box(c, 0.235f, 0.802f, 0.255f, 0.82f, 0.3f, hex("#BFD4FF"), 0.75f);
  paint_box(c, 0.72f, 0.08f, 0.95f, 0.3f, 1.0f, hex("#0A1A44"));
  paint_box(c, 0.728f, 0.088f, 0.942f, 0.292f, 0.8f, hex("#12306E"));
  for (int i = 0; i < 3; ++i) {
    const float y = 0.115f + 0.055f * static_cast<float>(i);
    paint_box(c, 0.742f, y, 0.928f, y + 0.028f, 0.4f, hex("#2C5AC4"), 0.7f);
    paint_box(c, 0.748f, y + 0.008f, 0.922f, y + 0.02f, 0.3f, hex("#0A1A44"));
  }
  add_vignette(c, 0.34f);
  add_grain(c, 0.01f);
}

void paint_colecovision_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#0A0514"}, {0.5f, "#120A22"}, {1.0f, "#05030A"}};
  fill_vertical_gradient(c, stops);
  const std::string_view arc_colours[] = {"#E23A3A", "#F08A24", "#F2D33A", "#3FBF6A", "#2E7BE8", "#8A4FD8"};
  for (int i = 0; i < 6; ++i) {
    const SceneColour colour = hex(arc_colours[i]);
    // Radii grow by 0.038 and a band is 0.03 wide, so 0.008 stays open between bands. The last one
    // reaches 0.52 from the centre.
    const float r = 0.3f + 0.038f * static_cast<float>(i);
    const CoverageMask fade = fade_mask_vertical(
        mask_subtract(ellipse(c, 0.5f, 0.62f, r + 0.03f, r + 0.03f, 0.8f), ellipse(c, 0.5f, 0.62f, r, r, 0.8f)),
        0.58f, 0.4f);
    // Glow and band share the faded mask, so both die away at the same height.
    add(c, blur_mask(fade, 9.0f), colour, 0.55f);
    paint(c, constant_mask(fade, 0.9f), colour);
  }
  add_ellipse(c, 0.5f, 0.62f, 0.42f, 0.42f, 1.0f, hex("#FFFFFF"), 0.04f);
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 3; ++b) {
      const float x = 0.09f + 0.055f * static_cast<float>(b);
      const float y = 0.72f + 0.055f * static_cast<float>(a);
      paint_box(c, x, y, x + 0.04f, y + 0.04f, 0.8f, hex("#241736"));
      paint_box(c, x + 0.006f, y + 0.006f, x + 0.034f, y + 0.03f, 0.6f, hex("#352350"));
      add_box(c, x + 0.006f, y + 0.032f, x + 0.034f, y + 0.034f, 0.3f, hex("#8A6BC0"), 0.4f);
    }
  }
  const Glow glows[] = {{6.0f, "#7F5CFF", 0.105f}};
  paint_glowing_title(c, "COLECOVISION", 0.12f, 0.19f, 0.0095f, glows, "#EDE6FF");
  // A coil of 24 strokes over one and a quarter turns, shrinking from 0.1 to 0.0425 in radius. The
  // angle advances by about 0.327 a step while a stroke spans 0.35, so each runs slightly past the
  // start of the next and the coil looks unbroken.
  for (int i = 0; i < 24; ++i) {
    const float a = static_cast<float>(i) / 24.0f * 6.2831855f * 1.25f;
    const float s = 1.0f - static_cast<float>(i) / 40.0f;
    paint(c,
          segment(c, 0.8f + 0.1f * s * cosf(a), 0.7f + 0.1f * s * sinf(a), 0.8f + 0.1f * s * cosf(a + 0.35f),
                  0.7f + 0.1f * s * sinf(a + 0.35f), 0.005f, 0.5f),
          hex("#1A1228"));
  }
  add_vignette(c, 0.4f);
  add_grain(c, 0.012f);
}

void paint_zx_spectrum_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#060606"}, {0.55f, "#0A0A0B"}, {1.0f, "#030303"}};
  fill_vertical_gradient(c, stops);
  add(c, zx_character_grid(c.width, c.height), hex("#1E1E26"), 0.35f);
  const std::string_view band_colours[] = {"#D7332E", "#E8B426", "#3BD14A", "#2FC7D8"};
  for (int i = 0; i < 4; ++i) {
    const float step = 0.055f * static_cast<float>(i);
    // The ends lie outside the picture, at -0.1 and 1.1, so only the slanting sides show. A band
    // is 0.06 high but the step is 0.055, so each covers the last 0.005 of the one before and no
    // gap opens.
    const CoverageMask band = polygon(
        c, {{-0.1f, 0.62f + step}, {1.1f, 0.38f + step}, {1.1f, 0.44f + step}, {-0.1f, 0.68f + step}}, 0.7f);
    add(c, blur_mask(band, 7.0f), hex(band_colours[i]), 0.35f);
    paint(c, band, hex(band_colours[i]));
  }
  paint_faint_line(c, "10 PRINT \"QUOBRA\"", 0.08f, 0.12f, 0.0085f, "#E8E8F0");
  paint_faint_line(c, "20 GOTO 10", 0.08f, 0.175f, 0.0085f, "#A8A8BC");
  const Glow glows[] = {{5.0f, "#2FC7D8", 0.09f}};
  paint_glowing_title(c, "ZX SPECTRUM", 0.08f, 0.8f, 0.0105f, glows, "#F0F0F5");
  // As on the msx screen, this cursor has a fixed place and does not follow the text.
  add_box(c, 0.235f, 0.185f, 0.247f, 0.196f, 0.2f, hex("#E8E8F0"), 0.8f);
  add_vignette(c, 0.36f);
  add_grain(c, 0.008f);
}

}  // namespace quobra::scenes
