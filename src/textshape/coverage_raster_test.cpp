/*
 * Compares computed pixel coverage with areas worked out by hand, with the known area of a polygon
 * and with FreeType's grey rendering of the same glyphs, then checks the size, margin and levels
 * of pictures made from shaped text. Hand-made shapes go through fill, which feeds their edges to
 * a fresh raster and reads the coverage back. The glyph comparison takes its outline from
 * face_glyph_outline, while FreeType draws from a face the test opens itself on the same font
 * bytes.
 */
#include "textshape/coverage_raster.h"

#include <cmath>
#include <numeric>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H
#include <gtest/gtest.h>

#include "textshape/embedded_fonts.h"
#include "textshape/font_faces.h"
#include "textshape/shaped_picture.h"

namespace quobra {
namespace {

using Polygon = std::vector<std::pair<float, float>>;

// All polygons go into one raster, so their signed areas add up or cancel before coverage() takes
// the absolute value and clamps it.
std::vector<float> fill(int w, int h, const std::vector<Polygon>& polygons) {
  CoverageRaster raster(w, h);
  for (const Polygon& p : polygons)
    for (std::size_t i = 0; i < p.size(); ++i) {
      auto [x0, y0] = p[i];
      // The modulo joins the last corner to the first. An unclosed contour would leave a row's
      // running sum non-zero to the right of the shape.
      auto [x1, y1] = p[(i + 1) % p.size()];
      raster.add_line(x0, y0, x1, y1);
    }
  return raster.coverage();
}

// Traced for the half-pixel square, row 0: the right edge at x = 1.5 runs down and adds 0.25 to
// cells 1 and 2, the left edge at x = 0.5 runs up and subtracts 0.25 from cells 0 and 1. The cells
// -0.25, 0, 0.25 sum to -0.25, -0.25, 0, and the absolute value gives the expected 0.25, 0.25, 0.
// Horizontal edges add nothing.
TEST(CoverageRaster, CoverageIsTheExactAreaInsideEachPixel) {
  struct Case {
    std::string label;
    // Corners are in pixels, y downwards. Winding matters only between contours: two alike sum to
    // 2 where they overlap and clamp to 1, two opposed cancel to 0 and leave a hole.
    std::vector<Polygon> shape;
    std::vector<float> expected;  // 3 x 3 pixels
  } cases[] = {
      {"whole pixel", {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}}, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"reversed winding", {{{1, 1}, {1, 2}, {2, 2}, {2, 1}}}, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"offset by half a pixel", {{{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}}},
       {0.25f, 0.25f, 0, 0.25f, 0.25f, 0, 0, 0, 0}},
      {"diagonal half", {{{0, 0}, {3, 0}, {3, 3}}}, {0.5f, 1, 1, 0, 0.5f, 1, 0, 0, 0.5f}},
      {"overlapping contours clamp at full", {{{0, 0}, {2, 0}, {2, 1}, {0, 1}}, {{1, 0}, {3, 0}, {3, 1}, {1, 1}}},
       {1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"hole of the other winding", {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}},
       {1, 1, 1, 1, 0, 1, 1, 1, 1}},
      {"clipped on every side", {{{-5, -5}, {8, -5}, {8, 1.5f}, {-5, 1.5f}}}, {1, 1, 1, 0.5f, 0.5f, 0.5f, 0, 0, 0}},
      {"entirely outside", {{{4, 0}, {6, 0}, {6, 3}, {4, 3}}}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<float> got = fill(3, 3, c.shape);
    ASSERT_EQ(got.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5) << "pixel " << i;
  }
}

TEST(CoverageRaster, TotalCoverageIsThePolygonArea) {
  // A square of side 5 turned by 30 degrees, well inside the raster.
  Polygon square;
  // The corners lie half a diagonal from the centre, 5 / sqrt(2) = 3.54. The square then spans
  // about 3.24 to 9.36 across and 2.64 to 8.76 down, so the 13 x 12 raster clips none of it.
  const float cx = 6.3f, cy = 5.7f, r = 5.0f / std::sqrt(2.0f);
  for (int i = 0; i < 4; ++i) {
    const float a = 0.5235988f + static_cast<float>(i) * 1.5707964f;
    square.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  std::vector<float> got = fill(13, 12, {square});
  // A single contour that does not cross itself never exceeds full coverage, so the clamp removes
  // nothing and the sum is the area. The start value must be a float: accumulate adds in its type,
  // and an int would drop the fractions.
  EXPECT_NEAR(std::accumulate(got.begin(), got.end(), 0.0f), 25.0f, 1e-3);
}

// FreeType's own anti-aliasing renderer is the peer: the same outline, scaled
// alike, must give the same picture within a few levels of 255.
TEST(CoverageRaster, MatchesFreeTypesRendererOnEmbeddedGlyphs) {
  // A library and faces of the test's own, because the loop below overwrites the points in the
  // glyph slot, which must not disturb the faces face_glyph_outline reads.
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  struct Case {
    EmbeddedFont font;
    // Must be the number of the same font in EmbeddedFont: the glyph id is looked up in the bytes
    // of font but its outline is fetched through face.
    int face;
    char32_t c;
  } cases[] = {
      {EmbeddedFont::InterLight, 0, U'g'},           {EmbeddedFont::InterDisplayMedium, 3, U'@'},
      {EmbeddedFont::NotoSansDevanagariRegular, 4, U'क'}, {EmbeddedFont::NotoSansBengaliMedium, 7, U'ক'},
      {EmbeddedFont::NotoSansArabicRegular, 8, U'ع'},
  };
  for (const Case& c : cases) {
    std::span<const std::uint8_t> bytes = embedded_font(c.font);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
    const FT_UInt glyph = FT_Get_Char_Index(face, c.c);
    ASSERT_NE(glyph, 0u);
    for (float px : {13.0f, 26.0f, 61.0f}) {
      SCOPED_TRACE(testing::Message() << kEmbeddedFontNames[static_cast<std::size_t>(c.font)] << " at " << px);
      // Loaded again for each size, since the previous round left scaled points in the slot.
      // Without scaling the points come in font units, which the conversion below expects.
      ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      const float scale = px / static_cast<float>(face->units_per_EM);
      // At 13 px the canvas is 30 pixels square with the baseline 18 down, at 61 px it is 126 with
      // the baseline 85 down.
      const int size = static_cast<int>(px * 2) + 4;
      const float origin_x = 2, origin_y = std::round(px * 1.4f);
      // FreeType: scale to 26.6 pixels, y up, bitmap row 0 at the top.
      FT_Outline* outline = &face->glyph->outline;
      // FreeType measures y from the bottom edge, hence size - origin_y: at 13 px the baseline is
      // 30 - 18 = 12 pixels up. Counted from the top this is origin_y - y * scale, the mapping
      // add_outline uses.
      for (int i = 0; i < outline->n_points; ++i) {
        outline->points[i].x = std::lround((origin_x + static_cast<float>(outline->points[i].x) * scale) * 64);
        outline->points[i].y =
            std::lround((static_cast<float>(size) - origin_y + static_cast<float>(outline->points[i].y) * scale) * 64);
      }
      // Zeroed first because FreeType draws into this buffer without clearing it.
      std::vector<unsigned char> theirs(static_cast<std::size_t>(size * size), 0);
      FT_Bitmap bitmap;
      FT_Bitmap_Init(&bitmap);
      bitmap.rows = static_cast<unsigned>(size);
      bitmap.width = static_cast<unsigned>(size);
      // A positive pitch stores the top row first, and one equal to the width leaves no padding,
      // so index i names the same pixel in both pictures.
      bitmap.pitch = size;
      bitmap.buffer = theirs.data();
      bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
      bitmap.num_grays = 256;
      ASSERT_EQ(FT_Outline_Get_Bitmap(library, outline, &bitmap), 0);

      CoverageRaster ours(size, size);
      ours.add_outline(face_glyph_outline(c.face, glyph), scale, origin_x, origin_y);
      std::vector<float> coverage = ours.coverage();
      int worst = 0;
      double our_ink = 0, ink = 0;
      for (std::size_t i = 0; i < coverage.size(); ++i) {
        const int v = static_cast<int>(std::lround(coverage[i] * 255));
        worst = std::max(worst, std::abs(v - theirs[i]));
        our_ink += v;
        ink += theirs[i];
      }
      EXPECT_GT(ink, 255 * px * 0.5);  // the glyph is really there
      // The same area in total; pixel by pixel they differ only as far as
      // FreeType flattens curves more coarsely (to about 1/10 of a pixel for
      // quadratic arcs, 1/6 for the cubic arcs of the CFF faces).
      EXPECT_NEAR(our_ink / ink, 1.0, 0.03);
      // Faces 0 to 3 get the wider bound: 48 levels are about 0.19 of a pixel's area, 24 about
      // 0.09.
      EXPECT_LE(worst, c.face < 4 ? 48 : 24);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

TEST(CoveragePicture, CanvasHasTheLineBoxAndATwoPixelMargin) {
  for (const char* text : {"Cancel", "رد", "रद्द करें", "বাতিল"}) {
    for (float px : {13.0f, 26.0f}) {
      SCOPED_TRACE(testing::Message() << text << " at " << px);
      ShapedRun run = shape_text_run(text, 1, px);
      CoveragePicture picture = render_coverage_picture(run, px);
      // The run is rounded up to whole pixels before the margin is added: a width of 37.2 would
      // give 38 + 4 = 42.
      EXPECT_EQ(picture.width, static_cast<int>(std::ceil(run.width)) + 4);
      EXPECT_EQ(picture.height, static_cast<int>(std::ceil(run.ascent + run.descent)) + 4);
      ASSERT_EQ(picture.values.size(), static_cast<std::size_t>(picture.width * picture.height));
      // Ink, and none in the outermost ring of the margin.
      EXPECT_GT(*std::max_element(picture.values.begin(), picture.values.end()), 200);
      // Ink may spill into the inner pixel of the margin, but the outer ring must stay 0.
      for (int x = 0; x < picture.width; ++x) {
        EXPECT_EQ(picture.values[static_cast<std::size_t>(x)], 0);
        EXPECT_EQ(picture.values[static_cast<std::size_t>((picture.height - 1) * picture.width + x)], 0);
      }
      for (int y = 0; y < picture.height; ++y) {
        EXPECT_EQ(picture.values[static_cast<std::size_t>(y * picture.width)], 0);
        EXPECT_EQ(picture.values[static_cast<std::size_t>(y * picture.width + picture.width - 1)], 0);
      }
    }
  }
}

TEST(CoveragePicture, OverlappingGlyphsAddUpToFull) {
  ShapedRun one = shape_text_run("l", 3, 40);
  ShapedRun twice = one;
  // Only the glyph list grows, so the canvas keeps its size and the two pictures can be compared
  // index by index. The copy has to land exactly on the first glyph.
  twice.glyphs.push_back(one.glyphs[0]);
  CoveragePicture single = render_coverage_picture(one, 40), doubled = render_coverage_picture(twice, 40);
  ASSERT_EQ(single.values.size(), doubled.values.size());
  bool some_edge = false;
  for (std::size_t i = 0; i < single.values.size(); ++i) {
    // A level of 100 must become 200, and 200 must stop at 255 instead of wrapping round.
    const int s = single.values[i];
    // Twice the coverage, up to full; one level apart from rounding each.
    EXPECT_NEAR(doubled.values[i], std::min(255, 2 * s), 1) << i;
    // Levels of 0 and 255 stay the same when doubled, so only a partly covered pixel shows that
    // coverage is added and not merely overwritten.
    some_edge = some_edge || (s > 20 && s < 235);
  }
  EXPECT_TRUE(some_edge);
}

TEST(CoveragePicture, EmptyAndHugeTextsStayBounded) {
  ShapedRun empty = shape_text_run("", 0, 13);
  CoveragePicture blank = render_coverage_picture(empty, 13);
  // No text leaves just the margin across, while the height still holds a full line.
  EXPECT_EQ(blank.width, 4);
  EXPECT_EQ(blank.height, static_cast<int>(std::ceil(empty.ascent + empty.descent)) + 4);
  EXPECT_TRUE(std::all_of(blank.values.begin(), blank.values.end(), [](std::uint8_t v) { return v == 0; }));

  // Far wider than a picture may be, so the width has to stop at the cap.
  CoveragePicture wide = shape_and_render(std::string(20000, 'W'), 3, 64);
  EXPECT_EQ(wide.width, kMaxPictureSide);
  EXPECT_EQ(white_rgba(blank).size(), blank.values.size() * 4);
}

}  // namespace
}  // namespace quobra
