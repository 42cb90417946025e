#include "skin_scenes/rounded_rect_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quobra::scenes {
namespace {

constexpr SceneRect kRect{10.0f, 20.0f, 110.0f, 60.0f};  // 100 wide, 40 high

void expect_near(ScenePoint got, ScenePoint want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
}

TEST(RoundedRectPoints, RoundCornersGiveElevenPointsEachClockwiseFromTopEdge) {
  const auto points = rounded_rect_points(kRect, 8.0f);
  ASSERT_EQ(points.size(), 44u);
  // Each corner runs from one edge's end to the next edge's start.
  expect_near(points[0], {102.0f, 20.0f});
  expect_near(points[10], {110.0f, 28.0f});
  expect_near(points[11], {110.0f, 52.0f});
  expect_near(points[21], {102.0f, 60.0f});
  expect_near(points[22], {18.0f, 60.0f});
  expect_near(points[32], {10.0f, 52.0f});
  expect_near(points[33], {10.0f, 28.0f});
  expect_near(points[43], {18.0f, 20.0f});
  // 45 degrees into the top-right corner is point 5.
  const float d = 8.0f * std::sqrt(0.5f);
  expect_near(points[5], {102.0f + d, 28.0f - d});
  // Every point of a corner lies on its circle.
  for (std::size_t k = 0; k < 11; ++k) {
    EXPECT_NEAR(std::hypot(points[k].x - 102.0f, points[k].y - 28.0f), 8.0f, 1e-4f);
  }
}

TEST(RoundedRectPoints, SmallOrMissingRadiusGivesFourPoints) {
  // Radius 0 (and anything that clamps to it) gives the corners themselves.
  for (float radius : {0.0f, -3.0f}) {
    const auto points = rounded_rect_points(kRect, radius);
    ASSERT_EQ(points.size(), 4u) << radius;
    expect_near(points[0], {110.0f, 20.0f});
    expect_near(points[1], {110.0f, 60.0f});
    expect_near(points[2], {10.0f, 60.0f});
    expect_near(points[3], {10.0f, 20.0f});
  }
  // Below half a unit each corner gives one point, at its base angle.
  const auto points = rounded_rect_points(kRect, 0.4f);
  ASSERT_EQ(points.size(), 4u);
  expect_near(points[0], {109.6f, 20.0f});
  expect_near(points[1], {110.0f, 59.6f});
  expect_near(points[2], {10.4f, 60.0f});
  expect_near(points[3], {10.0f, 20.4f});
}

TEST(RoundedRectPoints, RadiusIsHeldToHalfTheSmallerSideAndNanMeansThatHalf) {
  const auto too_big = rounded_rect_points(kRect, 500.0f);
  const auto nan = rounded_rect_points(kRect, std::numeric_limits<float>::quiet_NaN());
  const auto half = rounded_rect_points(kRect, 20.0f);
  ASSERT_EQ(too_big.size(), 44u);
  ASSERT_EQ(nan.size(), 44u);
  EXPECT_EQ(too_big, half);
  EXPECT_EQ(nan, half);
  // Half the height: the top-right corner starts at max x - 20.
  expect_near(half[0], {90.0f, 20.0f});
  expect_near(half[10], {110.0f, 40.0f});
  for (const ScenePoint& p : nan) {
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
  }
}

TEST(RoundedRectPoints, UpsideDownRectangleNeverFails) {
  // Max below min clamps the radius to 0: four points at the given corners.
  const auto points = rounded_rect_points({5.0f, 5.0f, 1.0f, 1.0f}, 2.0f);
  ASSERT_EQ(points.size(), 4u);
  expect_near(points[0], {1.0f, 5.0f});
}

}  // namespace
}  // namespace quobra::scenes
