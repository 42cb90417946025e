/*
 * Checks the colour arithmetic byte by byte and the painted shapes by their recorded meshes. A
 * recording painter stands in for the screen, so the tests can read the vertices, indices and
 * colours of each call. The vertex counts expected here depend on the number of rim and corner
 * points the painting code uses and must change with them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/recording_toolkit.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {
namespace {

using toolkit::Rgba8;

TEST(SkinnedPrimitives, WithAlphaPremultipliesTheStraightChannels) {
  const skin::Rgba8 accent{30, 155, 255, 255};
  EXPECT_EQ(with_alpha(accent, 0), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(with_alpha(accent, 255), (Rgba8{30, 155, 255, 255}));
  // Half alpha shows the rounding: 155 × 128 / 255 is 77.8 and becomes 78, while 30 gives 15.06
  // and becomes 15.
  EXPECT_EQ(with_alpha(accent, 128), (Rgba8{15, 78, 128, 128}));
}

TEST(SkinnedPrimitives, GlowStrengthScalesColouredGlowsButNeverBlackShadows) {
  struct Case {
    Rgba8 in;
    float strength;
    std::optional<Rgba8> drawn;  // none: nothing drawn
  } cases[] = {
      {{20, 10, 30, 30}, 0.5f, Rgba8{10, 5, 15, 15}},
      {{20, 10, 30, 30}, 1.0f, Rgba8{20, 10, 30, 30}},
      {{20, 10, 30, 30}, 0.0f, std::nullopt},
      {{20, 10, 30, 30}, NAN, std::nullopt},  // NaN counts as below 1: times NaN is 0
      {{0, 0, 0, 70}, 0.0f, Rgba8{0, 0, 0, 70}},
      {{200, 100, 0, 255}, 2.0f, Rgba8{200, 100, 0, 255}},
  };
  for (const auto& c : cases) {
    toolkit::RecordingPainter painter;
    paint_glow_disc(painter, c.in, {50, 50}, 20, c.strength);
    // A glow scaled to zero alpha must not reach the painter at all, not even as an invisible
    // mesh.
    if (!c.drawn) {
      EXPECT_TRUE(painter.calls().empty()) << c.strength;
      continue;
    }
    ASSERT_EQ(painter.calls().size(), 1u);
    const auto& mesh = painter.calls()[0];
    // One centre and 72 rim points, with three indices for each of the 72 triangles.
    ASSERT_EQ(mesh.vertices.size(), 73u);
    ASSERT_EQ(mesh.indices.size(), 72u * 3);
    EXPECT_EQ(mesh.vertices[0].colour, *c.drawn);
    for (std::size_t k = 1; k < mesh.vertices.size(); ++k) {
      EXPECT_EQ(mesh.vertices[k].colour, toolkit::kTransparent);
      EXPECT_NEAR(std::hypot(mesh.vertices[k].pos.x - 50, mesh.vertices[k].pos.y - 50), 20, 1e-3);
    }
    // The last triangle must run from rim point 72 back to 1, which proves the fan is closed.
    EXPECT_EQ(mesh.indices[mesh.indices.size() - 2], 72u);
    EXPECT_EQ(mesh.indices.back(), 1u);
  }
}

TEST(SkinnedPrimitives, GradientRunsTopToBottomAndZeroHeightIsTransparent) {
  toolkit::RecordingPainter painter;
  paint_gradient_rect(painter, {{0, 0}, {100, 40}}, {0, 0, 0, 255}, {200, 100, 50, 255}, 8);
  ASSERT_EQ(painter.calls().size(), 1u);
  const auto& mesh = painter.calls()[0];
  ASSERT_EQ(mesh.vertices.size(), 45u);
  // The centre lies at y = 20 of 40, so each channel is halfway between its two ends: 0 and 200
  // give 100.
  EXPECT_EQ(mesh.vertices[0].colour, (Rgba8{100, 50, 25, 255}));  // the centre's height
  for (const auto& v : mesh.vertices) {
    float t = v.pos.y / 40;
    // Rounding to a byte may move a channel by up to 0.5; the small extra allows for float error.
    EXPECT_NEAR(v.colour.r, 200 * t, 0.5 + 1e-3);
    EXPECT_NEAR(v.colour.g, 100 * t, 0.5 + 1e-3);
  }
  // Radii: a stadium when too large, four corners below half a point.
  painter.clear();
  paint_gradient_rect(painter, {{0, 0}, {100, 40}}, {1, 1, 1, 255}, {1, 1, 1, 255}, 500);
  paint_gradient_rect(painter, {{0, 0}, {100, 40}}, {1, 1, 1, 255}, {1, 1, 1, 255}, 0.4f);
  // A radius of 500 is cut to 20, half the height, and still yields 44 outline points plus the
  // centre; 0.4 leaves just the four corners plus the centre.
  EXPECT_EQ(painter.calls()[0].vertices.size(), 45u);
  EXPECT_EQ(painter.calls()[1].vertices.size(), 5u);
  EXPECT_FLOAT_EQ(painter.calls()[0].vertices[1].pos.x, 80);  // corner centre inset by the clamped 20

  painter.clear();
  // Top and bottom are both at y = 10, so the height is zero and none of the 200s may come
  // through.
  paint_gradient_rect(painter, {{0, 10}, {100, 10}}, {200, 200, 200, 200}, {200, 200, 200, 200}, 4);
  for (const auto& v : painter.calls()[0].vertices) EXPECT_EQ(v.colour, toolkit::kTransparent);
}

}  // namespace
}  // namespace quobra
