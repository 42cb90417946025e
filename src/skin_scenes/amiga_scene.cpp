// "amiga": the desktop of a windowed home computer: a backdrop window, disk
// and drawer icons, a checkered ball, a listing window, a trash can and a
// bottom bar. The version texts are part of the picture, not live values.
#include <cstdint>

#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"

namespace quobra::scenes {

namespace {

// Centre and radius in fractions of the canvas sides. The ball spans 0.783 to 0.927 across and
// 0.078 to 0.222 down, which keeps it between the title strip of the backdrop window, ending at
// 0.073, and the listing window that starts at 0.258.
constexpr float kBallX = 0.855f;
constexpr float kBallY = 0.15f;
constexpr float kBallR = 0.072f;

// Paints a framed window from back to front, each box covering part of the earlier ones, so the
// order of calls matters. t is the lower edge of the title strip; a t not below the window's top
// edge y0 gives a window without a strip.
void paint_desktop_window(SceneCanvas& c, std::string_view colour, float x0, float y0, float x1, float y1,
                          float t) {
  const SceneColour ink = hex("#0A1420");
  // The shadow is shifted right and down and painted first, so the window hides all of it but two
  // edges.
  paint_box(c, x0 + 0.007f, y0 + 0.008f, x1 + 0.007f, y1 + 0.008f, 2.0f, hex("#012A5A"), 0.55f);
  paint_box(c, x0, y0, x1, y1, 0.6f, hex("#FFFFFF"));
  paint_box(c, x0, y0, x0 + 0.005f, y1, 0.4f, ink);
  paint_box(c, x1 - 0.005f, y0, x1, y1, 0.4f, ink);
  paint_box(c, x0, y0, x1, y0 + 0.003f, 0.4f, ink);
  paint_box(c, x0, y1 - 0.003f, x1, y1, 0.4f, ink);
  if (t > y0) {
    paint_box(c, x0 + 0.005f, y0 + 0.003f, x1 - 0.005f, t, 0.5f, hex("#FFFFFF"));
    paint_box(c, x0 + 0.005f, t, x1 - 0.005f, t + 0.003f, 0.4f, ink);
  }
  // Content starts under the line that closes the title strip, at 0.073 for t = 0.07, or just
  // under the top border when there is no strip.
  const float top = maxf(t + 0.003f, y0 + 0.003f);
  paint_box(c, x0 + 0.005f, top, x1 - 0.005f, y1 - 0.003f, 0.5f, hex(colour));
  // White on the left and top and grey on the right and bottom make the content look raised. The
  // grey boxes come later and win where the edges meet.
  paint_box(c, x0 + 0.005f, top, x0 + 0.0065f, y1 - 0.003f, 0.4f, hex("#FFFFFF"), 0.85f);
  paint_box(c, x0 + 0.005f, top, x1 - 0.005f, top + 0.0022f, 0.4f, hex("#FFFFFF"), 0.85f);
  paint_box(c, x1 - 0.0065f, top, x1 - 0.005f, y1 - 0.003f, 0.4f, hex("#B4BEC8"), 0.85f);
  paint_box(c, x0 + 0.005f, y1 - 0.005f, x1 - 0.005f, y1 - 0.003f, 0.4f, hex("#B4BEC8"), 0.85f);
}

// The vertical positions are fixed, so icons made here share one row and differ in x and label.
void paint_disk_icon(SceneCanvas& c, std::string_view label, float x) {
  const float r = x + 0.068f;
  paint_box(c, x + 0.003f, 0.069f, r + 0.003f, 0.129f, 0.6f, hex("#AEBECF"));
  paint_box(c, x, 0.066f, r, 0.126f, 0.5f, hex("#22303F"));
  paint_box(c, x + 0.005f, 0.07f, r - 0.005f, 0.083f, 0.4f, hex("#8A9AAB"));
  paint_box(c, x + 0.014f, 0.072f, r - 0.014f, 0.078f, 0.4f, hex("#22303F"));
  paint_box(c, x + 0.006f, 0.091f, r - 0.006f, 0.122f, 0.4f, hex("#FFFFFF"));
  paint_box(c, x + 0.006f, 0.092f, r - 0.006f, 0.099f, 0.4f, hex("#FF8800"));
  paint(c, text(c, label, x + 0.002f, 0.1305f, 0.0022f), hex("#0A1420"), 0.85f);
}

void dither(SceneCanvas& c) {
  for (std::size_t j = 0; j < c.height; ++j) {
    for (std::size_t i = 0; i < c.width; ++i) {
      // Integer halving groups pixels into 2 by 2 blocks, and every other block is darkened by 6 %
      // like a chessboard. Pixels 0 and 1 share a block, 2 and 3 the next. The pattern is counted
      // in pixels, so it does not grow with the canvas.
      if ((j / 2 + i / 2) % 2 != 0) continue;
      ScenePixel& p = c.pixels[j * c.width + i];
      p.r *= 0.94f;
      p.g *= 0.94f;
      p.b *= 0.94f;
    }
  }
}

// Measured in canvas fractions without correcting for the aspect, to agree with the ellipse of
// equal fractional radii that forms the body.
float ball_distance(float X, float Y) {
  const float dx = X - kBallX;
  const float dy = Y - kBallY;
  return sqrtf(dx * dx + dy * dy);
}

// Builds the ball in layers: red body, white checks, shading towards the rim, then a highlight.
// The shading multiplies what is already there, so it must follow the checks.
void paint_ball(SceneCanvas& c) {
  const CoverageMask body = ellipse(c, kBallX, kBallY, kBallR, kBallR, 0.9f);
  paint(c, body, hex("#C8102E"));
  {
    // Eight sectors around the centre by six rings, cut hard at the rim.
    const ValueField checks = pixel_field(c, [](float X, float Y) {
      const float d = ball_distance(X, Y);
      if (d > kBallR) return 0.0f;
      const float r = minf(d / kBallR, 1.0f);
      const float a = atan2f(Y - kBallY, X - kBallX);
      // Turns the flat distance into an angle over a sphere, which makes the rings narrower
      // towards the rim. Half the radius gives acos(0.5), a third of pi, so v is 2 and two of the
      // six rings lie inside it.
      const float b = acosf(clampf(1.0f - 2.0f * r * r, -1.0f, 1.0f));
      // The angle of -pi to pi becomes 0 to 8. The even number of sectors keeps the colours
      // alternating across the seam on the left, where 8 has the same parity as 0.
      const float u = (a / 6.2831855f + 0.5f) * 8.0f;
      const float v = (b / 3.1415927f) * 6.0f;
      const std::int64_t cell = saturating_cast<std::int64_t>(floorf(u)) + saturating_cast<std::int64_t>(floorf(v));
      return cell % 2 != 0 ? 1.0f : 0.0f;
    });
    // Multiplying by the body gives the hard-cut checks its soft edge.
    paint(c, mask_multiply(body, checks), hex("#FFFFFF"));
  }
  const float W = as_float(c.width);
  const float H = as_float(c.height);
  for (std::size_t j = 0; j < c.height; ++j) {
    for (std::size_t i = 0; i < c.width; ++i) {
      const float r = minf(ball_distance(pixel_centre(i, W), pixel_centre(j, H)) / kBallR, 1.0f);
      // Darkening starts at 0.42 of the radius and reaches about 45 % at the rim. Outside the ball
      // the body coverage is 0, so k is 1 and the pixel keeps its colour.
      const float k = 1.0f - smoothstep(0.42f, 1.02f, r) * body.at(i, j) * 0.45f;
      ScenePixel& p = c.pixels[j * c.width + i];
      p.r *= k;
      p.g *= k;
      p.b *= k;
    }
  }
  // Written as plain numbers but tied to the ball: the centre lies 0.42 radii left and 0.46 radii
  // above the ball's centre. It has to be moved by hand when the ball constants change.
  add_ellipse(c, 0.82476f, 0.11688f, 0.01872f, 0.01368f, 0.8f, hex("#FFFFFF"), 0.3f);
}

}  // namespace

void paint_amiga_scene(SceneCanvas& c) {
  const SceneColour ink = hex("#0A1420");
  const GradientStop stops[] = {{0.0f, "#1266C4"}, {0.5f, "#0A56AE"}, {1.0f, "#064A9C"}};
  fill_vertical_gradient(c, stops);
  // Changes the pixels in place, so it has to run after the gradient and before anything that
  // should stay free of the pattern.
  dither(c);
  paint_desktop_window(c, "#C9DCF5", 0.03f, 0.014f, 0.97f, 0.986f, 0.07f);
  paint_disk_icon(c, "QUOBRA", 0.052f);
  paint_disk_icon(c, "DISK", 0.148f);
  paint_box(c, 0.05f, 0.146f, 0.232f, 0.1605f, 0.5f, hex("#FF8800"));
  paint(c, text(c, "WORKBENCH", 0.055f, 0.1475f, 0.0018f), ink, 0.85f);
  paint_box(c, 0.057f, 0.1695f, 0.129f, 0.2135f, 0.6f, hex("#AEBECF"));
  paint_box(c, 0.054f, 0.166f, 0.126f, 0.21f, 0.5f, hex("#E8E0C4"));
  paint_box(c, 0.054f, 0.166f, 0.126f, 0.1725f, 0.4f, hex("#22303F"));
  paint_box(c, 0.058f, 0.175f, 0.122f, 0.1775f, 0.4f, hex("#FF8800"));
  paint(c, text(c, "WORK", 0.054f, 0.2125f, 0.0022f), ink, 0.85f);
  paint_ball(c);
  paint_desktop_window(c, "#0A3A6E", 0.735f, 0.258f, 0.952f, 0.4f, 0.285f);
  paint(c, text(c, "WORKBENCH", 0.7455f, 0.2655f, 0.0022f), ink, 0.85f);
  const std::string_view lines[3][2] = {{"QUOBRA", "#FFFFFF"}, {"DISK", "#FFFFFF"}, {"1.6.3", "#8FC0FF"}};
  for (int i = 0; i < 3; ++i) {
    // The lines start at 0.29, 0.3135 and 0.337, below the title strip at 0.285 and clear of the
    // window's lower edge at 0.4. A longer list needs a taller window.
    const float y = 0.29f + 0.0235f * static_cast<float>(i);
    paint(c, text(c, lines[i][0], 0.7465f, y, 0.0022f), hex(lines[i][1]), 0.85f);
  }
  paint_box(c, 0.053f, 0.856f, 0.105f, 0.8625f, 0.4f, hex("#22303F"));
  // The can is painted after its lid and covers the lid's lower edge, while the lid sticks out by
  // 0.005 on both sides.
  paint_box(c, 0.058f, 0.86f, 0.1f, 0.91f, 0.5f, hex("#EAEAE6"));
  paint_box(c, 0.093f, 0.86f, 0.1f, 0.91f, 0.4f, hex("#B0B6BE"), 0.9f);
  paint(c, text(c, "TRASH", 0.052f, 0.913f, 0.0022f), ink, 0.85f);
  paint_box(c, 0.03f, 0.954f, 0.97f, 0.974f, 0.6f, hex("#D6DEE8"));
  paint_box(c, 0.03f, 0.954f, 0.97f, 0.9557f, 0.4f, hex("#8A96A4"));
  paint_box(c, 0.04f, 0.9595f, 0.046f, 0.9685f, 0.4f, hex("#FF8800"));
  paint(c, text(c, "QUOBRA 1.6", 0.752f, 0.957f, 0.0022f), ink, 0.85f);
  // Vignette and grain come last so that they lie over icons and text as well as the background.
  add_vignette(c, 0.1f);
  add_grain(c, 0.006f);
}

}  // namespace quobra::scenes
