/*
 * Compares chosen pixels of the drawn icon with exact RGBA values, many of them on either side of
 * an edge, so that a shape shifted or resized by a pixel shows. The size checks come first because
 * the pixel reads after them are not range checked.
 */
#include <gtest/gtest.h>

#include <array>

#include "window_kit/window_icon.h"

namespace quobra {
namespace {

// The stride of 64 is fixed here, so the icon must be 64 pixels wide. Channels are widened to int,
// which a failure prints as numbers.
std::array<int, 4> pixel(const toolkit::RgbaImage& icon, int column, int row) {
  const auto* p = &icon.pixels[static_cast<std::size_t>(row * 64 + column) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(WindowIcon, PixelsOfDiscRingAndArrow) {
  auto icon = make_window_icon();
  ASSERT_EQ(icon.width, 64u);
  ASSERT_EQ(icon.height, 64u);
  ASSERT_EQ(icon.pixels.size(), 16384u);
  // Outside the disc only the alpha drops to 0; the dark blue stays in the colour channels.
  const std::array<int, 4> background_clear{14, 34, 80, 0}, background{14, 34, 80, 255},
      arrow{234, 244, 255, 255}, ring{30, 155, 255, 255};
  struct Case {
    int column, row;
    std::array<int, 4> rgba;
  } cases[] = {
      {0, 0, background_clear}, {63, 0, background_clear}, {0, 63, background_clear}, {63, 63, background_clear},
      {31, 31, arrow}, {32, 31, arrow}, {31, 32, arrow}, {32, 32, arrow},
      {57, 31, ring}, {62, 31, background}, {63, 31, background_clear},
      // Stem: columns 29 to 34 of rows 18 to 37; head: 22 wide in row 32 down to 2 in row 42.
      {29, 18, arrow}, {34, 18, arrow}, {28, 20, background}, {35, 20, background}, {31, 17, background},
      {21, 32, arrow}, {42, 32, arrow}, {20, 32, background}, {31, 42, arrow}, {32, 42, arrow}, {30, 42, background},
      {31, 43, background}, {32, 43, background},
  };
  for (const auto& c : cases) EXPECT_EQ(pixel(icon, c.column, c.row), c.rgba) << c.column << "," << c.row;
  // Row 43 has no arrow pixel at all.
  for (int j = 0; j < 64; ++j) EXPECT_NE(pixel(icon, j, 43), arrow) << j;
}

}  // namespace
}  // namespace quobra
