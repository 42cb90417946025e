/*
 * Paints a stack of solid and gradient layers over an opaque background colour into RGBA bytes.
 * Each layer is resolved once against the area into plain numbers, then once per pixel column;
 * after that the rows are painted one by one into a float accumulator, which is turned into bytes
 * at the end of each row. The layers are composited from the last in the list to the first, so the
 * first ends on top. Geometry is reckoned in points, and pixel indexes are converted at the
 * pixel's centre.
 */
#include "skin/background_raster.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "util/saturating_cast.h"

namespace quobra::skin {
namespace {

// Lengths, angles and stops may be "inf" or "nan" in a skin file. Each such
// value takes the same meaning as a missing one, so a picture is always
// defined and never depends on what NaN arithmetic happens to do.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Any unit but Px is a percentage of the reference: 25 with a reference of 200 gives 50. The
// result is what gets tested, so a product that overflows takes the fallback too.
float length_of(const Length& length, float reference, float fallback) {
  const float v = length.unit == Length::Unit::Px ? length.value : length.value / 100.0f * reference;
  return finite_or(v, fallback);
}

enum class Kind { Solid, Linear, Radial, Conic };

// A layer with its percentages resolved to points. positions and colors run in parallel, and the
// positions never decrease; a solid layer leaves both empty.
struct PreparedLayer {
  Kind kind = Kind::Solid;
  PremultipliedColor solid{};
  float tw = 0, th = 0, ox = 0, oy = 0;
  bool repeat_x = false, repeat_y = false, repeating = false;
  std::vector<float> positions;
  std::vector<PremultipliedColor> colors;
  float sin_t = 0, neg_cos_t = 0, length = 0;  // linear (length at least 0.001)
  float cx = 0, cy = 0, rx = 0, ry = 0;        // radial, conic centre
  float from_degrees = 0;                           // conic
};

PreparedLayer prepare(const BackgroundLayer& layer, float W, float H) {
  PreparedLayer out;
  out.tw = W;
  out.th = H;
  if (const auto* solid = std::get_if<SolidLayer>(&layer)) {
    out.kind = Kind::Solid;
    out.solid = solid->color;
    // Repeating both ways makes the tile cover every pixel, so a solid layer needs no size of its
    // own.
    out.repeat_x = out.repeat_y = true;
    return out;
  }
  const Gradient& g = std::get<Gradient>(layer);
  if (g.size) {
    out.tw = g.size->first ? length_of(*g.size->first, W, W) : W;
    out.th = g.size->second ? length_of(*g.size->second, H, H) : H;
  }
  // Keeps zero and negative sizes out of the tile arithmetic, where fmod by zero would give NaN.
  // The offsets below depend on the tile size, so this has to come first.
  out.tw = std::max(out.tw, 0.5f);
  out.th = std::max(out.th, 0.5f);
  auto offset = [](const Length& l, float area, float tile) {
    // A percentage is a share of the space the tile leaves free: 50% of an area of 200 with a tile
    // of 50 gives 75, which centres it. A tile larger than the area gives a negative offset.
    const float v = l.unit == Length::Unit::Px ? l.value : (area - tile) * l.value / 100.0f;
    return finite_or(v, 0.0f);
  };
  out.ox = offset(g.position.x, W, out.tw);
  out.oy = offset(g.position.y, H, out.th);
  out.repeat_x = g.repeat_x;
  out.repeat_y = g.repeat_y;
  out.repeating = g.repeating;

  // The length that a stop given in pixels is divided by to become a fraction; it stays 1 for a
  // conic gradient.
  float stop_length = 1;
  if (const auto* linear = std::get_if<LinearGeometry>(&g.kind)) {
    out.kind = Kind::Linear;
    // Degrees to radians. At 180, the fallback, the gradient runs from top to bottom; at 90 it
    // runs from left to right.
    const float theta = finite_or(linear->angle_degrees, 180.0f) * 0.017453292f;
    out.sin_t = std::sin(theta);
    out.neg_cos_t = -std::cos(theta);
    // The tile's extent along the gradient's direction, so that t runs from 0 to 1 between
    // opposite corners or sides: a tile of 100 by 50 at 90 degrees gives 100.
    const float L = std::fabs(out.tw * out.sin_t) + std::fabs(out.th * out.neg_cos_t);
    out.length = std::max(L, 0.001f);
    stop_length = L;
  } else if (const auto* radial = std::get_if<RadialGeometry>(&g.kind)) {
    out.kind = Kind::Radial;
    out.cx = length_of(radial->center.x, out.tw, 0);
    out.cy = length_of(radial->center.y, out.th, 0);
    const auto [rx, ry] = radial_radii(*radial, out.tw, out.th);
    out.rx = rx;
    out.ry = ry;
    stop_length = rx;
  } else {
    const auto& conic = std::get<ConicGeometry>(g.kind);
    out.kind = Kind::Conic;
    out.cx = length_of(conic.center.x, out.tw, 0);
    out.cy = length_of(conic.center.y, out.th, 0);
    out.from_degrees = finite_or(conic.from_degrees, 0);
  }
  out.positions = resolve_stop_positions(g.stops, stop_length);
  for (const ColorStop& stop : g.stops) out.colors.push_back(stop.color);
  return out;
}

// Needs at least one stop, and positions that never decrease. Outside the stops the end colours
// continue, unless the layer repeats.
PremultipliedColor color_at(const PreparedLayer& layer, float t) {
  const std::vector<float>& pos = layer.positions;
  const std::size_t n = pos.size();
  if (layer.repeating) {
    const float span = pos[n - 1] - pos[0];
    if (span > 0.000001f) {
      // fmod keeps the sign of its first argument, so values before the first stop need one span
      // added. With stops from 0.2 to 0.6 and t = 0.1, the remainder -0.1 becomes 0.3 and t
      // becomes 0.5.
      float r = std::fmod(t - pos[0], span);
      if (r < 0) r += span;
      t = pos[0] + r;
    }
  }
  if (t <= pos[0]) return layer.colors[0];
  if (t >= pos[n - 1]) return layer.colors[n - 1];
  for (std::size_t k = 0; k + 1 < n; ++k) {
    // Two stops at the same position form a hard edge. Their interval is empty under this test, so
    // the division below never has a zero divisor.
    if (pos[k] <= t && t < pos[k + 1]) {
      const float f = (t - pos[k]) / (pos[k + 1] - pos[k]);
      const PremultipliedColor& a = layer.colors[k];
      const PremultipliedColor& b = layer.colors[k + 1];
      return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f,
              a[3] + (b[3] - a[3]) * f};
    }
  }
  // A number between the first and last stop always falls into one of the intervals, so only a NaN
  // gets here.
  return layer.colors[n - 1];
}

// Where a point falls inside a layer's tile along one axis, or nothing when
// a non-repeating tile does not cover it.
std::optional<float> tile_coordinate(float d, float tile, bool repeat) {
  if (repeat) {
    // Repeating with a tile of 30, d = -10 leaves the remainder -10 and becomes 20. Without
    // repetition the far edge is excluded, so tiles that touch do not share a point.
    d = std::fmod(d, tile);
    if (d < 0) d += std::fabs(tile);
    return d;
  }
  if (d < 0 || d >= tile) return std::nullopt;
  return d;
}

// The colour is already multiplied by its alpha, so only what lies beneath is scaled: half-opaque
// white, 0.5 in all four parts, over black gives 0.5. The accumulator needs no alpha because it
// starts from an opaque colour.
void composite(float* acc, const PremultipliedColor& c) {
  const float keep = 1.0f - c[3];
  acc[0] = c[0] + keep * acc[0];
  acc[1] = c[1] + keep * acc[1];
  acc[2] = c[2] + keep * acc[2];
}

// What a layer needs of each pixel column, worked out once per picture: a
// column's place in the tile does not depend on the row. The per-pixel sums
// below use exactly the same operations as evaluating each pixel afresh, so
// the picture is unchanged.
struct LayerColumns {
  std::vector<std::uint8_t> covered;
  std::vector<float> term;  // linear: (dx - tw/2) * sin; radial: (dx - cx) / rx; conic: dx - cx
};

LayerColumns prepare_columns(const PreparedLayer& layer, float p, int width) {
  LayerColumns columns;
  columns.covered.resize(static_cast<std::size_t>(width));
  columns.term.resize(static_cast<std::size_t>(width));
  for (int i = 0; i < width; ++i) {
    // Samples at the pixel's centre: at 2 pixels per point, column 0 lies at 0.25 points.
    const float x = (static_cast<float>(i) + 0.5f) / p;
    const auto dx = tile_coordinate(x - layer.ox, layer.tw, layer.repeat_x);
    columns.covered[i] = dx.has_value();
    // The term of an uncovered column stays 0, which is also a valid term, so painting has to look
    // at covered first.
    if (!dx) continue;
    switch (layer.kind) {
      case Kind::Linear: columns.term[i] = (*dx - layer.tw / 2) * layer.sin_t; break;
      case Kind::Radial: columns.term[i] = (*dx - layer.cx) / layer.rx; break;
      case Kind::Conic: columns.term[i] = *dx - layer.cx; break;
      case Kind::Solid: break;
    }
  }
  return columns;
}

// One row of one layer over the accumulated row, so the layer kind is
// decided once per row rather than once per pixel.
void paint_row(const PreparedLayer& layer, const LayerColumns& columns, float y, int width, float* acc) {
  const auto dy = tile_coordinate(y - layer.oy, layer.th, layer.repeat_y);
  if (!dy) return;
  switch (layer.kind) {
    case Kind::Solid:
      for (int i = 0; i < width; ++i)
        if (columns.covered[i]) composite(acc + 3 * i, layer.solid);
      break;
    case Kind::Linear: {
      // The row's share of the projection is the same for all its pixels. Adding 0.5 puts the
      // tile's centre at t = 0.5: for a width of 100 at 90 degrees, dx = 75 gives 25 / 100 + 0.5 =
      // 0.75.
      const float row = (*dy - layer.th / 2) * layer.neg_cos_t;
      for (int i = 0; i < width; ++i)
        if (columns.covered[i]) composite(acc + 3 * i, color_at(layer, (columns.term[i] + row) / layer.length + 0.5f));
      break;
    }
    case Kind::Radial: {
      // Scaling each axis by its own radius turns the ellipse into a unit circle, so t is 1
      // exactly on its edge. An infinite radius makes its axis count as 0.
      const float v = (*dy - layer.cy) / layer.ry;
      for (int i = 0; i < width; ++i) {
        if (!columns.covered[i]) continue;
        const float u = columns.term[i];
        composite(acc + 3 * i, color_at(layer, std::sqrt(u * u + v * v)));
      }
      break;
    }
    case Kind::Conic: {
      // Rows grow downwards, so the difference is reversed. With it as atan2's second argument, 0
      // degrees points up and the angle grows clockwise: a point straight to the right gives 90.
      const float up = layer.cy - *dy;
      for (int i = 0; i < width; ++i) {
        if (!columns.covered[i]) continue;
        float angle = std::atan2(columns.term[i], up) * 57.29578f - layer.from_degrees;
        angle = std::fmod(angle, 360.0f);
        if (angle < 0) angle += 360.0f;
        composite(acc + 3 * i, color_at(layer, angle / 360.0f));
      }
      break;
    }
  }
}

std::uint8_t output_byte(float v) {
  // Tested first because clamp lets a NaN through. The added 0.5 rounds to the nearest byte: 0.5
  // becomes 127.5 + 0.5 = 128.
  if (std::isnan(v)) return 0;
  return saturating_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

std::pair<float, float> radial_radii(const RadialGeometry& radial, float tw, float th) {
  const float cx = length_of(radial.center.x, tw, 0), cy = length_of(radial.center.y, th, 0);
  // Distances to the left, top, right and bottom sides. They are absolute, so a centre outside the
  // tile works as well.
  const float near_x = std::fabs(cx), near_y = std::fabs(cy);
  const float far_x = std::fabs(tw - cx), far_y = std::fabs(th - cy);
  float rx = 0, ry = 0;
  switch (radial.extent) {
    case RadialExtent::ClosestSide:
    case RadialExtent::FarthestSide: {
      const bool closest = radial.extent == RadialExtent::ClosestSide;
      auto pick = [&](float a, float b) { return closest ? std::min(a, b) : std::max(a, b); };
      if (radial.circle) {
        // A circle takes one distance out of all four, an ellipse one for each axis. In a tile of
        // 100 by 60 with its centre at (30, 30), the farthest side gives a circle of 70 but an
        // ellipse of 70 by 30.
        rx = ry = pick(pick(near_x, far_x), pick(near_y, far_y));
      } else {
        rx = pick(near_x, far_x);
        ry = pick(near_y, far_y);
      }
      break;
    }
    case RadialExtent::ClosestCorner:
    case RadialExtent::FarthestCorner: {
      const bool closest = radial.extent == RadialExtent::ClosestCorner;
      const float X = closest ? std::min(near_x, far_x) : std::max(near_x, far_x);
      const float Y = closest ? std::min(near_y, far_y) : std::max(near_y, far_y);
      if (radial.circle) {
        rx = ry = std::sqrt(X * X + Y * Y);
      } else {
        const float side_y = std::min(near_y, far_y);
        const float k = side_y > 0 ? std::min(near_x, far_x) / side_y : 1.0f;
        // Chosen so that the corner (X, Y) lies on the ellipse. With the centre in the middle of
        // an 80 by 60 tile, X = 40, Y = 30 and k = 4/3, so rx is about 56.6 and ry about 42.4.
        rx = std::sqrt(X * X + (Y * k) * (Y * k));
        ry = rx / k;
      }
      break;
    }
    case RadialExtent::CircleRadius: rx = ry = radial.circle_radius_px; break;
    case RadialExtent::ExplicitSize:
      rx = length_of(radial.size_x, tw, 0);
      ry = length_of(radial.size_y, th, 0);
      break;
  }
  // NaN (from a "nan" length) takes the smallest radius; an infinite one, as
  // from a centre on a side, is a defined limit and stays.
  if (std::isnan(rx)) rx = 0.001f;
  if (std::isnan(ry)) ry = 0.001f;
  // Raises zero and negative radii, so that painting can divide by them. The NaN tests have to
  // come before, since std::max returns a NaN given as its first argument.
  return {std::max(rx, 0.001f), std::max(ry, 0.001f)};
}

// Gives one position per stop, in order and never decreasing. For none, 30%, 10%, none, none the
// result is 0, 0.3, 0.3, 0.65, 1: the ends are filled in, 10% is raised to the stop before it, and
// the gap is divided evenly.
std::vector<float> resolve_stop_positions(const std::vector<ColorStop>& stops, float stop_length) {
  const std::size_t n = stops.size();
  std::vector<std::optional<float>> pos(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!stops[i].position) continue;
    const Length& l = *stops[i].position;
    float v;
    if (l.unit == Length::Unit::Percent) v = l.value / 100.0f;
    else v = stop_length > 0 ? l.value / stop_length : 0.0f;
    // A position that is no real number is placed like one that was not given.
    if (std::isfinite(v)) pos[i] = v;
  }
  if (n == 0) return {};
  if (!pos[0]) pos[0] = 0.0f;
  if (!pos[n - 1]) pos[n - 1] = 1.0f;
  float largest = *pos[0];
  // Runs after the ends are filled in, so the default of 1 is raised too when an earlier stop lies
  // beyond it.
  for (std::size_t i = 0; i < n; ++i) {
    if (!pos[i]) continue;
    if (*pos[i] < largest) pos[i] = largest;
    largest = *pos[i];
  }
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n;) {
    if (pos[i]) {
      out[i] = *pos[i];
      ++i;
      continue;
    }
    std::size_t end = i;
    while (!pos[end]) ++end;  // the last stop is always resolved
    // The first stop is always resolved, so a gap never starts at 0 and has a neighbour on its
    // left.
    const float a = *pos[i - 1], b = *pos[end];
    const std::size_t run = end - i;
    for (std::size_t k = 1; k <= run; ++k)
      out[i + k - 1] = a + (b - a) * static_cast<float>(k) / static_cast<float>(run + 1);
    i = end;
  }
  return out;
}

// Shrinks a picture whose layers times pixels exceed the budget. Both sides and pixels_per_point
// are scaled by the same root, so it still shows the same area in points: four times the budget
// gives s = 0.5, half the width and half the height.
BackgroundArea bounded_background_area(std::size_t layer_count, const BackgroundArea& area) {
  if (area.width_pixels <= 0 || area.height_pixels <= 0) return area;
  const double cost = static_cast<double>(std::max<std::size_t>(layer_count, 1)) *
                      static_cast<double>(area.width_pixels) * static_cast<double>(area.height_pixels);
  if (cost <= static_cast<double>(kLayerPixelBudget)) return area;
  const double s = std::sqrt(static_cast<double>(kLayerPixelBudget) / cost);
  BackgroundArea smaller = area;
  smaller.width_pixels = std::max(1, static_cast<int>(static_cast<double>(area.width_pixels) * s));
  smaller.height_pixels = std::max(1, static_cast<int>(static_cast<double>(area.height_pixels) * s));
  smaller.pixels_per_point = area.pixels_per_point * static_cast<float>(s);
  return smaller;
}

std::vector<std::uint8_t> rasterize_background(const std::vector<BackgroundLayer>& layers, Rgba8 bg,
                                               const BackgroundArea& area) {
  const int pw = area.width_pixels, ph = area.height_pixels;
  const float p = area.pixels_per_point;
  // Written as !(p > 0) so that a NaN scale is refused too. Such an area gives an empty picture.
  if (pw <= 0 || ph <= 0 || !(p > 0) || !std::isfinite(p)) return {};
  const float W = finite_or(area.width_points, 0), H = finite_or(area.height_points, 0);

  std::vector<PreparedLayer> prepared;
  prepared.reserve(layers.size());
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) prepared.push_back(prepare(*it, W, H));

  std::vector<std::uint8_t> picture(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph) * 4);
  std::vector<LayerColumns> columns;
  columns.reserve(prepared.size());
  // Entry k of columns belongs to entry k of prepared; the row loop pairs them by index.
  for (const PreparedLayer& layer : prepared) columns.push_back(prepare_columns(layer, p, pw));
  std::vector<float> acc(static_cast<std::size_t>(pw) * 3);
  const float base[3] = {bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f};
  for (int j = 0; j < ph; ++j) {
    // Each row starts again from the background colour, since one accumulator serves all rows.
    for (int i = 0; i < pw; ++i) std::copy(base, base + 3, acc.begin() + 3 * i);
    const float y = (static_cast<float>(j) + 0.5f) / p;
    for (std::size_t k = 0; k < prepared.size(); ++k) paint_row(prepared[k], columns[k], y, pw, acc.data());
    std::uint8_t* row = picture.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(pw) * 4;
    for (int i = 0; i < pw; ++i) {
      row[4 * i + 0] = output_byte(acc[3 * i + 0]);
      row[4 * i + 1] = output_byte(acc[3 * i + 1]);
      row[4 * i + 2] = output_byte(acc[3 * i + 2]);
      row[4 * i + 3] = 255;
    }
  }
  return picture;
}

}  // namespace quobra::skin
