/*
 * Turns an icon's number into line, curve and fill calls on a painter. paint_icon picks one case
 * per kind, whose coordinates are grid units with the origin at the icon's centre and y downwards;
 * a helper converts them to screen points. Stroke width and colour are fixed when the helper is
 * built, so a case that needs another width or scale builds its own. A fully transparent colour
 * still goes through the cases, with a stroke width of 0, except that the text icon is skipped.
 */
#include "oxtel/kit/icons.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Stroke;
using toolkit::Vec2;

// Draws in grid units around the centre.
class Grid {
 public:
  Grid(toolkit::Painter& painter, Vec2 centre, float unit, Stroke stroke)
      : painter_(painter), c_(centre), u_(unit), stroke_(stroke) {}

  // A unit is normally size / 18 points: at size 36 around (100, 100), grid (4, -6) becomes (108,
  // 88).
  Vec2 at(float x, float y) const { return {c_.x + x * u_, c_.y + y * u_}; }
  std::vector<Vec2> points(std::initializer_list<Vec2> grid) const {
    std::vector<Vec2> out;
    out.reserve(grid.size());
    for (Vec2 g : grid) out.push_back(at(g.x, g.y));
    return out;
  }
  void line(Vec2 a, Vec2 b) const { painter_.line_segment(at(a.x, a.y), at(b.x, b.y), stroke_); }
  void open(std::initializer_list<Vec2> grid) const { painter_.polyline(points(grid), stroke_); }
  // Unlike the overload above, takes points already converted by `at`; grid coordinates passed
  // here would be drawn unscaled and not moved to the icon's centre.
  void open(const std::vector<Vec2>& screen) const { painter_.polyline(screen, stroke_); }
  void closed(std::initializer_list<Vec2> grid) const { painter_.closed_path(points(grid), stroke_); }
  // Fills take the stroke's colour and ignore its width, so with a transparent colour it is the
  // colour alone that hides them.
  void filled(std::initializer_list<Vec2> grid) const { painter_.fill_polygon(points(grid), stroke_.colour); }
  void circle(Vec2 centre, float radius) const { painter_.stroke_circle(at(centre.x, centre.y), radius * u_, stroke_); }
  Rect rect(Vec2 a, Vec2 b) const { return {at(a.x, a.y), at(b.x, b.y)}; }
  void box(Vec2 a, Vec2 b, std::uint8_t radius) const {
    painter_.stroke_rounded_rect(rect(a, b), radius, stroke_, toolkit::StrokeSide::Inside);
  }
  void box_filled(Vec2 a, Vec2 b, std::uint8_t radius) const { painter_.fill_rounded_rect(rect(a, b), radius, stroke_.colour); }
  // `count` points of a circular arc in grid units; angles in radians with y
  // pointing down, so growing angles run clockwise on screen.
  void append_arc(std::vector<Vec2>& out, Vec2 centre, float radius, float from, float to, int count) const {
    for (int i = 0; i < count; ++i) {
      // Dividing by count - 1 puts the first point on `from` and the last on `to`, which lets
      // straight ends join the arc; `count` must be at least 2. With 91 points over half a turn,
      // neighbours are 2 degrees apart.
      const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(count - 1);
      out.push_back(at(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)));
    }
  }

 private:
  toolkit::Painter& painter_;
  Vec2 c_;
  float u_;
  Stroke stroke_;
};

void paint_hex(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, Rgba8 colour, Vec2 centre, float unit) {
  const auto layout = ctx.layout_line("0x", {"ui", 11 * unit});
  if (!layout || layout->empty()) return;
  painter.text(*layout, {centre.x - layout->size.x / 2, centre.y - layout->size.y / 2}, colour);
}

}  // namespace

float icon_stroke_width(float size, Rgba8 colour) {
  if (colour == toolkit::kTransparent) return 0;
  // The two terms meet at size 19.2, where 1.5 × 19.2 / 18 is 1.6; below that the floor keeps
  // small icons from getting thinner lines.
  return std::max(1.5f * size / 18.0f, 1.6f);
}

void paint_icon(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, IconKind kind, Rgba8 colour, Vec2 centre,
                float size) {
  const bool visible = colour != toolkit::kTransparent;
  const float unit = size / 18.0f;
  const Grid g(painter, centre, unit, Stroke{icon_stroke_width(size, colour), colour});
  const float radius_scale = skin::current_palette().radius_scale;
  // Not multiplied by `unit`, so corners keep their radius when the icon grows.
  const std::uint8_t corner = corner_radius_byte(radius_scale * 2);
  constexpr float pi = std::numbers::pi_v<float>;

  switch (kind) {
    case IconKind::Back:
      g.open({{4, -6}, {-3, 0}, {4, 6}});
      break;
    case IconKind::Forward:
      g.open({{-4, -6}, {3, 0}, {-4, 6}});
      break;
    case IconKind::Up:
      g.line({0, 7}, {0, -7});
      g.open({{-6, -1}, {0, -7}, {6, -1}});
      break;
    case IconKind::Search:
      g.circle({-1.5f, -1.5f}, 5.5f);
      g.line({2.6f, 2.6f}, {7, 7});
      break;
    case IconKind::Extract:
      g.line({0, -8}, {0, 3});
      g.open({{-4.5f, -1.5f}, {0, 3}, {4.5f, -1.5f}});
      g.open({{-8, 2}, {-8, 7.5f}, {8, 7.5f}, {8, 2}});
      break;
    case IconKind::View: {
      for (float side : {-1.0f, 1.0f}) {
        std::vector<Vec2> lid;
        lid.reserve(17);
        for (int i = 0; i <= 16; ++i) {
          const float x = -8.5f + 1.0625f * static_cast<float>(i);
          // Half an ellipse: 17 points from x -8.5 to 8.5, with a height of 5.5 at the middle. The
          // max keeps a rounding error at the corners from putting a negative number under the
          // root, which would give NaN.
          const float r = std::max(0.0f, 1 - (x / 8.5f) * (x / 8.5f));
          lid.push_back(g.at(x, side * 5.5f * std::sqrt(r)));
        }
        g.open(lid);
      }
      g.circle({0, 0}, 2.6f);
      break;
    }
    case IconKind::OpenExternal:
      g.open({{1, -7}, {-7, -7}, {-7, 7}, {7, 7}, {7, -1}});
      g.line({-1, 1}, {7.5f, -7.5f});
      g.open({{2.5f, -7.5f}, {7.5f, -7.5f}, {7.5f, -2.5f}});
      break;
    case IconKind::Delete:
      g.line({-7.5f, -5}, {7.5f, -5});
      g.open({{-3, -5}, {-3, -7.5f}, {3, -7.5f}, {3, -5}});
      g.open({{-5.5f, -5}, {-4.5f, 7.5f}, {4.5f, 7.5f}, {5.5f, -5}});
      g.line({-1.5f, -1.5f}, {-1.5f, 4.5f});
      g.line({1.5f, -1.5f}, {1.5f, 4.5f});
      break;
    case IconKind::Test:
      // Closed: the first point is not repeated, which would leave a notch at the join.
      g.closed({{0, -8}, {7, -5}, {6, 2}, {0, 8}, {-6, 2}, {-7, -5}});
      g.open({{-3.5f, 0}, {-1, 2.8f}, {3.8f, -2.6f}});
      break;
    case IconKind::DetailsPane:
      g.box({-8, -7}, {8, 7}, corner);
      g.line({3, -7}, {3, 7});
      break;
    case IconKind::TextDocument:
      g.closed({{-6, -8}, {-6, 8}, {6, 8}, {6, -8}});
      for (float y : {-3.5f, 0.0f, 3.5f}) g.line({-3, y}, {3, y});
      break;
    case IconKind::Copy:
      g.box({-7, -4}, {4, 8}, corner);
      // The back sheet is an open path that stops half a unit short of the front box; neither is
      // filled, so a whole outline would show through.
      g.open({{-3, -4.5f}, {-3, -8}, {7.5f, -8}, {7.5f, 4}, {4.5f, 4}});
      break;
    case IconKind::Wrap: {
      g.line({-8, -5}, {8, -5});
      std::vector<Vec2> hook{g.at(-8, 0)};
      // Runs clockwise from (5, 0) by (7.75, 2.75) to (5, 5.5), so it meets both straight parts of
      // the hook.
      g.append_arc(hook, {5, 2.75f}, 2.75f, -pi / 2, pi / 2, 91);
      hook.push_back(g.at(1, 5.5f));
      g.open(hook);
      g.open({{3, 3.5f}, {1, 5.5f}, {3, 7.5f}});
      g.line({-8, 5.5f}, {-3, 5.5f});
      break;
    }
    case IconKind::Hex:
      // Text has no stroke width to set to 0, so a transparent colour has to be caught here.
      if (visible) paint_hex(ctx, painter, colour, centre, unit);
      break;
    case IconKind::Archive:
      g.box({-8, -5.5f}, {8, 7.5f}, corner);
      g.line({-8, -2.5f}, {8, -2.5f});
      g.open({{-6, -5.5f}, {-4, -8}, {4, -8}, {6, -5.5f}});
      g.line({-2.5f, 1.5f}, {2.5f, 1.5f});
      break;
    case IconKind::Lock: {
      g.box_filled({-6, -2.5f}, {6, 6.5f}, corner);
      std::vector<Vec2> shackle{g.at(-4, 0)};
      // From π to 2π the arc passes over the top, at (0, -6). Its feet at y -2 and the straight
      // ends at y 0 lie within the body, whose top is at -2.5, so no gap shows.
      g.append_arc(shackle, {0, -2}, 4, pi, 2 * pi, 91);
      shackle.push_back(g.at(4, 0));
      g.open(shackle);
      break;
    }
    case IconKind::FolderFilled:
      g.filled({{-8, -6}, {-2.5f, -6}, {-0.5f, -4}, {8, -4}, {8, 6.5f}, {-8, 6.5f}});
      break;
    case IconKind::ChevronUp:
      g.open({{-6, 3}, {0, -3.5f}, {6, 3}});
      break;
    case IconKind::ChevronDown:
      g.open({{-6, -3}, {0, 3.5f}, {6, -3}});
      break;
    case IconKind::Maximise: {
      // The line stays 1.3 points wide while the square scales with the size, hence a helper
      // separate from `g`.
      const Grid thin(painter, centre, unit, Stroke{visible ? 1.3f : 0.0f, colour});
      thin.box({-5, -5}, {5, 5}, corner_radius_byte(radius_scale));
      break;
    }
    case IconKind::Eject:
      g.closed({{0, -7.5f}, {7, 1}, {-7, 1}});
      g.line({-7, 6}, {7, 6});
      break;
    case IconKind::Destination: {
      // In points: the size asked for does not change it.
      const Grid fixed(painter, centre, 1, Stroke{visible ? 1.4f : 0.0f, colour});
      fixed.open({{1, 6.5f}, {-8, 6.5f}, {-8, -6}, {-3.5f, -6}, {-1.5f, -4}, {5, -4}, {5, -1.5f}});
      fixed.line({-1, 3.5f}, {7.5f, -5});
      fixed.open({{3, -5.5f}, {7.5f, -5.5f}, {7.5f, -1}});
      break;
    }
  }
}

}  // namespace quobra
