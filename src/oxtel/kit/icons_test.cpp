/*
 * Apart from a table for the stroke width, checks the icons by painting them into a recording
 * painter and reading its list of calls back. Two sweeps run over the whole range of kinds, one in
 * an opaque ink for bounds and colour and one in a transparent colour; the other cases pin exact
 * details of a few icons. Expected points follow from the centre (100, 100) and size / 18 points
 * per grid unit, so a changed shape in icons.cpp may need its numbers changed here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "oxtel/kit/icons.h"
#include "oxtel/kit/kit_fixture_for_tests.h"
#include "skin/skin_registry.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rgba8;
using toolkit::Vec2;

constexpr Rgba8 kInk{200, 210, 220, 255};
constexpr Vec2 kCentre{100, 100};

class Icons : public testing_support::KitTest {
 protected:
  // Clears the painter first, so the result holds one icon's calls. The reference is to the
  // painter's own list, which the next draw overwrites: finish reading it, or copy it, before
  // drawing again.
  const std::vector<PaintCall>& draw(IconKind kind, float size, Rgba8 colour = kInk) {
    painter.clear();
    paint_icon(ctx(), painter, kind, colour, kCentre, size);
    return painter.calls();
  }
};

// Relies on the kinds being numbered from 0 without gaps, so that counting up to kIconKindCount
// reaches each of them.
IconKind kind_at(int i) { return static_cast<IconKind>(i); }

bool is_stroked(const PaintCall& c) {
  // Strokes and fills are checked differently: the tests read a stroked call's colour from
  // `stroke` and the other calls' from `colour`.
  return c.kind == PaintKind::Segment || c.kind == PaintKind::Polyline || c.kind == PaintKind::ClosedPath ||
         c.kind == PaintKind::StrokeRoundedRect || c.kind == PaintKind::StrokeCircle;
}

// Every point a call places, rectangles by their corners.
std::vector<Vec2> placed_points(const PaintCall& c) {
  std::vector<Vec2> out = c.points;
  if (c.kind == PaintKind::FillRoundedRect || c.kind == PaintKind::StrokeRoundedRect || c.kind == PaintKind::Text) {
    out.push_back(c.rect.min);
    out.push_back(c.rect.max);
  }
  if (c.kind == PaintKind::StrokeCircle || c.kind == PaintKind::FillCircle) {
    // A circle's recorded point is its centre, so it is replaced by two corners of the square
    // around it; otherwise the bounds test would not see the radius.
    out = {c.points[0] - Vec2{c.circle_radius, c.circle_radius}, c.points[0] + Vec2{c.circle_radius, c.circle_radius}};
  }
  return out;
}

TEST(IconStroke, OneAndAHalfUnitsNeverBelowTheFloor) {
  struct Case {
    float size;
    Rgba8 colour;
    float width;
  } cases[] = {
      {18, kInk, 1.6f},       // 1.5 × 1 is below the floor
      {36, kInk, 3.0f},       // 1.5 × 2
      {16, kInk, 1.6f},
      {19.2f, kInk, 1.6f},    // exactly the floor
      {48, kInk, 4.0f},
      {36, {0, 0, 0, 0}, 0},  // fully transparent: nothing shows
      {36, {0, 0, 0, 1}, 3.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(icon_stroke_width(c.size, c.colour), c.width) << c.size;
}

TEST_F(Icons, EveryKindDrawsInsideItsGridInTheGivenColour) {
  for (int i = 0; i < kIconKindCount; ++i) {
    for (float size : {16.0f, 18.0f, 36.0f}) {
      const auto& calls = draw(kind_at(i), size);
      // Comes before the loop because an empty list would pass the checks below without testing
      // anything.
      ASSERT_FALSE(calls.empty()) << "kind " << i;
      // Destination is 18 points whatever is asked; the rest 18 grid units.
      const float half = (kind_at(i) == IconKind::Destination ? 18.0f : size) / 2;
      for (const PaintCall& c : calls) {
        if (is_stroked(c)) {
          EXPECT_EQ(c.stroke.colour, kInk) << "kind " << i;
          if (kind_at(i) == IconKind::Maximise) EXPECT_FLOAT_EQ(c.stroke.width, 1.3f);
          else if (kind_at(i) == IconKind::Destination) EXPECT_FLOAT_EQ(c.stroke.width, 1.4f);
          else EXPECT_FLOAT_EQ(c.stroke.width, icon_stroke_width(size, kInk)) << "kind " << i;
        } else {
          EXPECT_EQ(c.colour, kInk) << "kind " << i;
        }
        if (c.kind == PaintKind::Text) continue;  // a glyph box may reach past the grid
        for (Vec2 p : placed_points(c)) {
          // The bound covers the placed points, not the stroke's thickness: at size 16 they lie
          // within 8 points of the centre, with 0.01 for rounding.
          EXPECT_LE(std::abs(p.x - kCentre.x), half + 0.01f) << "kind " << i << " size " << size;
          EXPECT_LE(std::abs(p.y - kCentre.y), half + 0.01f) << "kind " << i << " size " << size;
        }
      }
    }
  }
}

TEST_F(Icons, TransparentColourShowsNothing) {
  for (int i = 0; i < kIconKindCount; ++i) {
    for (const PaintCall& c : draw(kind_at(i), 36, toolkit::kTransparent)) {
      // Each way of drawing disappears differently: a stroke has no width, a fill has no alpha,
      // and text is not drawn at all.
      if (is_stroked(c)) EXPECT_EQ(c.stroke.width, 0) << "kind " << i;
      else EXPECT_EQ(c.colour.a, 0) << "kind " << i;
      EXPECT_NE(c.kind, PaintKind::Text) << "kind " << i;
    }
  }
}

TEST_F(Icons, DestinationKeepsItsSize) {
  // Copied, not bound by reference, because the second draw overwrites the painter's list.
  const auto small = draw(IconKind::Destination, 10);
  const auto large = draw(IconKind::Destination, 72);
  ASSERT_EQ(small.size(), large.size());
  for (std::size_t i = 0; i < small.size(); ++i) EXPECT_EQ(small[i].points, large[i].points);
  // Its folder's bottom-left corner sits 8 points left of and 6.5 below the centre.
  EXPECT_EQ(small[0].points[1], (Vec2{92, 106.5f}));
}

TEST_F(Icons, ShapesScaleWithTheGridUnit) {
  // At 36 points a grid unit is 2 points.
  const auto& back = draw(IconKind::Back, 36);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].kind, PaintKind::Polyline);
  EXPECT_EQ(back[0].points, (std::vector<Vec2>{{108, 88}, {94, 100}, {108, 112}}));

  const auto& search = draw(IconKind::Search, 36);
  ASSERT_EQ(search.size(), 2u);
  EXPECT_EQ(search[0].kind, PaintKind::StrokeCircle);
  EXPECT_EQ(search[0].points[0], (Vec2{97, 97}));
  EXPECT_FLOAT_EQ(search[0].circle_radius, 11);

  // The eye's lids are 17 points each; the shackle and the wrap's hook have
  // 91 arc points between their straight ends.
  const auto& eye = draw(IconKind::View, 18);
  ASSERT_EQ(eye.size(), 3u);
  EXPECT_EQ(eye[0].points.size(), 17u);
  EXPECT_NEAR(eye[0].points[8].y, 94.5f, 1e-4);   // the upper lid's top
  EXPECT_NEAR(eye[1].points[8].y, 105.5f, 1e-4);  // the lower lid's bottom
  const auto& lock = draw(IconKind::Lock, 18);
  ASSERT_EQ(lock.size(), 2u);
  EXPECT_EQ(lock[0].kind, PaintKind::FillRoundedRect);
  ASSERT_EQ(lock[1].points.size(), 93u);
  // Index 46 is the arc's middle: one straight start point, then the arc's points 0 to 90, of
  // which this is number 45. The arc's centre at y -2 less its radius of 4 gives -6, so 94 on
  // screen.
  EXPECT_NEAR(lock[1].points[46].y, 94, 1e-4);  // the shackle's top: (0, −6)
  EXPECT_EQ(lock[1].points.back(), (Vec2{104, 100}));
  const auto& wrap = draw(IconKind::Wrap, 18);
  ASSERT_EQ(wrap.size(), 4u);
  ASSERT_EQ(wrap[1].points.size(), 93u);
  EXPECT_NEAR(wrap[1].points[46].x, 107.75f, 1e-4);  // the hook's right side
  EXPECT_EQ(wrap[1].points.back(), (Vec2{101, 105.5f}));
}

TEST_F(Icons, CornersFollowTheRadiusScale) {
  const float scale = skin::current_palette().radius_scale;
  const auto& pane = draw(IconKind::DetailsPane, 18);
  // The expected radius is worked out from the palette in use, so the test is not tied to one
  // skin's scale.
  EXPECT_EQ(pane[0].radius, static_cast<std::uint8_t>(std::lround(scale * 2)));
  const auto& maximise = draw(IconKind::Maximise, 18);
  ASSERT_EQ(maximise.size(), 1u);
  EXPECT_EQ(maximise[0].radius, static_cast<std::uint8_t>(std::lround(scale)));
  EXPECT_EQ(maximise[0].rect, (toolkit::Rect{{95, 95}, {105, 105}}));
}

TEST_F(Icons, HexIsZeroXCentredAtElevenUnits) {
  const auto& calls = draw(IconKind::Hex, 36);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, PaintKind::Text);
  EXPECT_EQ(calls[0].text, "0x");
  // The font size is in grid units too: 11 × 36 / 18 is 22.
  EXPECT_EQ(calls[0].font, (toolkit::FontId{"ui", 22}));
  EXPECT_NEAR(calls[0].rect.centre().x, kCentre.x, 0.01);
  EXPECT_NEAR(calls[0].rect.centre().y, kCentre.y, 0.01);
}

}  // namespace
}  // namespace quobra
