/*
 * Draws small language flags from plain shapes, with no image files. paint_language_flag clips to
 * the given rectangle, picks a design by language number and paints it back to front, so later
 * shapes cover earlier ones. Flag holds the rectangle's edges, size and centre, and most measures
 * are fractions of these, so a design follows the size it is given. After the clip ends, a faint
 * outline from the current skin goes around the result.
 */
#include "window_kit/language_flags.h"

#include <array>
#include <cmath>

#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::opaque_rgb;
using toolkit::Stroke;
using toolkit::Vec2;

namespace {

constexpr Rgba8 kWhite = opaque_rgb(0xFFFFFF);

// Clamped before the cast, because converting a float outside 0 to 255 to this type is undefined.
std::uint8_t corner_radius(float points) {
  float r = std::round(points);
  return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

struct Flag {
  toolkit::Painter& p;
  // The constructor list in paint_language_flag fills these by position, so their order must match
  // it.
  float x0, y0, x1, y1, w, h, cx, cy;

  void fill(float ax, float ay, float bx, float by, Rgba8 c) { p.fill_rounded_rect({{ax, ay}, {bx, by}}, 0, c); }
  void whole(Rgba8 c) { fill(x0, y0, x1, y1, c); }
  void segment(float ax, float ay, float bx, float by, float width, Rgba8 c) {
    p.line_segment({ax, ay}, {bx, by}, Stroke{width, c});
  }
  // The half point of overlap hides the seams between bands.
  void horizontal_band(int i, int n, Rgba8 c) {
    // Band 1 of 3 in a height of 30 runs from 10 to 20.5. Bands must be painted in rising order,
    // so that the next one covers the overlap; the last one's overrun is cut off by the clip.
    float top = y0 + static_cast<float>(i) * h / static_cast<float>(n);
    fill(x0, top, x1, top + h / static_cast<float>(n) + 0.5f, c);
  }
  void vertical_band(int i, int n, Rgba8 c) {
    float left = x0 + static_cast<float>(i) * w / static_cast<float>(n);
    fill(left, y0, left + w / static_cast<float>(n) + 0.5f, y1, c);
  }
};

}  // namespace

// Builds a five-pointed star as a fan of ten triangles around the centre, with rim points
// alternating between the outer radius and 0.42 of it.
void paint_flag_star(toolkit::Painter& painter, Vec2 centre, float radius) {
  toolkit::Mesh star;
  constexpr Rgba8 kYellow = opaque_rgb(0xFFDE00);
  star.vertices.push_back({centre, {0, 0}, kYellow});
  for (int k = 0; k <= 10; ++k) {
    // Steps of 36 degrees starting at -90, which is straight up because y grows downwards. The
    // eleventh point wraps to k = 0 and closes the rim exactly on the first.
    float angle = static_cast<float>(k % 10) * static_cast<float>(M_PI) / 5 - static_cast<float>(M_PI) / 2;
    float d = k % 2 == 0 ? radius : 0.42f * radius;
    star.vertices.push_back({{centre.x + d * std::cos(angle), centre.y + d * std::sin(angle)}, {0, 0}, kYellow});
  }
  // Vertex 0 is the centre and 1 to 11 are the rim, so the last triangle is 0, 10, 11.
  for (std::uint32_t k = 1; k <= 10; ++k) star.indices.insert(star.indices.end(), {0, k, k + 1});
  painter.mesh(star);
}

void paint_language_flag(toolkit::Painter& painter, const Rect& rect, std::uint8_t language) {
  {
    // Diagonals, bands and their overlaps reach past the rectangle, so they are clipped to it. The
    // surrounding braces end this clip before the outline, which lies outside the rectangle and
    // would otherwise be lost.
    toolkit::ClipScope clip(painter, toolkit::intersect(painter.clip(), rect));
    Flag f{painter, rect.min.x, rect.min.y, rect.max.x, rect.max.y, rect.width(), rect.height(),
           rect.centre().x, rect.centre().y};
    float w = f.w, h = f.h;
    // Any number gets a flag: 12 is drawn as 2.
    switch (language % 10) {
      case 0: {
        constexpr Rgba8 kRed = opaque_rgb(0xC8102E);
        f.whole(opaque_rgb(0x012169));
        // Each white diagonal goes down before its narrower red one, and the upright cross follows
        // on top of both. Half widths of 0.17 and 0.1 leave a white edge of 0.07 of the height on
        // either side of the red.
        f.segment(f.x0, f.y0, f.x1, f.y1, 0.3f * h, kWhite);
        f.segment(f.x0, f.y0, f.x1, f.y1, 0.1f * h, kRed);
        f.segment(f.x0, f.y1, f.x1, f.y0, 0.3f * h, kWhite);
        f.segment(f.x0, f.y1, f.x1, f.y0, 0.1f * h, kRed);
        f.fill(f.x0, f.cy - 0.17f * h, f.x1, f.cy + 0.17f * h, kWhite);
        f.fill(f.cx - 0.17f * h, f.y0, f.cx + 0.17f * h, f.y1, kWhite);
        f.fill(f.x0, f.cy - 0.1f * h, f.x1, f.cy + 0.1f * h, kRed);
        f.fill(f.cx - 0.1f * h, f.y0, f.cx + 0.1f * h, f.y1, kRed);
        break;
      }
      case 1:
        f.whole(opaque_rgb(0xDE2910));
        paint_flag_star(painter, {f.x0 + 0.17f * w, f.y0 + 0.3f * h}, 0.2f * h);
        for (Vec2 at : {Vec2{0.33f, 0.1f}, Vec2{0.4f, 0.22f}, Vec2{0.4f, 0.38f}, Vec2{0.33f, 0.5f}})
          paint_flag_star(painter, {f.x0 + at.x * w, f.y0 + at.y * h}, 0.07f * h);
        break;
      case 2:
        f.horizontal_band(0, 3, opaque_rgb(0xFF9933));
        f.horizontal_band(1, 3, kWhite);
        f.horizontal_band(2, 3, opaque_rgb(0x138808));
        painter.stroke_circle({f.cx, f.cy}, 0.13f * h, Stroke{0.9f, opaque_rgb(0x000080)});
        break;
      case 3:
        // Written out instead of using horizontal_band, because the middle stripe is half the
        // height and the outer ones a quarter each.
        f.fill(f.x0, f.y0, f.x1, f.y0 + h / 4 + 0.5f, opaque_rgb(0xAA151B));
        f.fill(f.x0, f.y0 + h / 4, f.x1, f.y0 + 3 * h / 4 + 0.5f, opaque_rgb(0xF1BF00));
        f.fill(f.x0, f.y0 + 3 * h / 4, f.x1, f.y1 + 0.5f, opaque_rgb(0xAA151B));
        break;
      case 4:
        f.whole(opaque_rgb(0x006C35));
        f.segment(f.x0 + 0.24f * w, f.y0 + 0.36f * h, f.x0 + 0.76f * w, f.y0 + 0.36f * h, 0.1f * h, kWhite);
        f.segment(f.x0 + 0.3f * w, f.y0 + 0.66f * h, f.x0 + 0.72f * w, f.y0 + 0.66f * h, 0.07f * h, kWhite);
        break;
      case 5:
        f.vertical_band(0, 3, opaque_rgb(0x0055A4));
        f.vertical_band(1, 3, kWhite);
        f.vertical_band(2, 3, opaque_rgb(0xEF4135));
        break;
      case 6:
        f.whole(opaque_rgb(0x006A4E));
        // The disc sits slightly left of the middle, at 0.45 of the width.
        painter.fill_circle({f.x0 + 0.45f * w, f.y0 + 0.5f * h}, 0.3f * h, opaque_rgb(0xF42A41));
        break;
      case 7: {
        f.whole(opaque_rgb(0x009C3B));
        std::array<Vec2, 4> diamond{Vec2{f.x0 + 0.08f * w, f.y0 + 0.5f * h}, Vec2{f.x0 + 0.5f * w, f.y0 + 0.1f * h},
                                    Vec2{f.x0 + 0.92f * w, f.y0 + 0.5f * h}, Vec2{f.x0 + 0.5f * w, f.y0 + 0.9f * h}};
        painter.fill_polygon(diamond, opaque_rgb(0xFFDF00));
        painter.fill_circle({f.cx, f.cy}, 0.22f * h, opaque_rgb(0x002776));
        break;
      }
      case 8:
        f.horizontal_band(0, 3, kWhite);
        f.horizontal_band(1, 3, opaque_rgb(0x0039A6));
        f.horizontal_band(2, 3, opaque_rgb(0xD52B1E));
        break;
      // After the remainder by 10 only 9 arrives here.
      default:
        f.horizontal_band(0, 2, opaque_rgb(0xCE1126));
        f.horizontal_band(1, 2, kWhite);
        break;
    }
  }
  skin::Palette palette = skin::current_palette();
  // A light edge on dark skins and a dark one on light skins, so that white or dark flags keep a
  // visible border against the window.
  skin::Rgba8 edge = palette.dark ? skin::Rgba8{255, 255, 255, 255} : skin::Rgba8{0x10, 0x20, 0x40, 255};
  painter.stroke_rounded_rect(rect, corner_radius(2 * palette.radius_scale),
                              Stroke{0.8f, with_alpha(edge, 50)}, toolkit::StrokeSide::Outside);
}

}  // namespace quobra
