/*
 * Runs package_summary against a recording context and painter and reads back the paint calls: the
 * order, font, colour and place of the text lines, the cover image, and the height returned.
 * Further tests hold measuring against painting and give a name too long for its width. Before
 * each test the fixture points the settings at a temporary folder and unsets the skin variable.
 */
#include "window_kit/package_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "settings/test_environment.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;

// The cover handle is dropped before its context is closed, and it is declared after ctx so that
// destruction keeps the same order.
class PackageSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx.font_set()));
    // 2 × 2 pixels at four bytes each take the 16 bytes given here.
    cover = ctx.upload_rgba_texture("pkg-cover", {2, 2, std::vector<std::uint8_t>(16, 200)});
    ASSERT_TRUE(cover);
  }
  void TearDown() override {
    cover.reset();
    ctx.close();
  }
  std::vector<PaintCall> texts() const {
    std::vector<PaintCall> out;
    // Keeps the order of painting, so an index into the result is also the line's place from the
    // top.
    std::copy_if(painter.calls().begin(), painter.calls().end(), std::back_inserter(out),
                 [](const PaintCall& c) { return c.kind == PaintKind::Text; });
    return out;
  }
  testing_support::TempFolder folder_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
  toolkit::TextureHandle cover;
};

TEST_F(PackageSummary, LinesAppearInOrderInTheirFontsAndColours) {
  const skin::Palette p = skin::current_palette();
  struct Case {
    bool with_cover;
    std::string_view author;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {true, "  Ada  ", {"Tools", "by Ada", "1 files"}},
      {false, "Ada", {"Tools", "by Ada", "1 files"}},
      {true, " \t ", {"Tools", "1 files"}},  // an author of spaces has no line
      {false, "", {"Tools", "1 files"}},
  };
  for (const Case& c : cases) {
    // All cases share one painter; without this the calls of earlier cases would be counted again.
    painter.clear();
    const toolkit::TextureHandle picture = c.with_cover ? cover : nullptr;
    const float height = package_summary(ctx, &painter, 200, 50, 400, picture, {"Tools", c.author, 1});
    const auto lines = texts();
    ASSERT_EQ(lines.size(), c.lines.size()) << c.author;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i]);
      EXPECT_NEAR(lines[i].rect.centre().x, 200, 0.5) << "centred: " << lines[i].text;
      if (i > 0) {
        EXPECT_GE(lines[i].rect.min.y, lines[i - 1].rect.max.y - 0.01) << "below the line before";
      }
    }
    EXPECT_EQ(lines.front().font.family, "display");
    EXPECT_EQ(lines.front().font.size, 22);
    EXPECT_EQ(lines.front().colour, toolkit_colour(p.fg));
    EXPECT_EQ(lines.back().font.family, "ui");
    EXPECT_EQ(lines.back().colour, toolkit_colour(p.ok));
    if (lines.size() == 3) {
      EXPECT_EQ(lines[1].font.family, "ui-light");
      EXPECT_EQ(lines[1].colour, toolkit_colour(p.fg_dim));
    }
    // The first line or tile starts at 50, so the bottom of the last line less 50 is the whole
    // height.
    EXPECT_NEAR(height, lines.back().rect.max.y - 50, 0.01) << "the height ends with the count line";

    const auto images = std::count_if(painter.calls().begin(), painter.calls().end(),
                                      [](const PaintCall& call) { return call.kind == PaintKind::Image; });
    if (c.with_cover) {
      ASSERT_EQ(images, 1);
      const auto image = std::find_if(painter.calls().begin(), painter.calls().end(),
                                      [](const PaintCall& call) { return call.kind == PaintKind::Image; });
      EXPECT_EQ(image->texture, cover);
      EXPECT_NEAR(image->rect.width(), kPackageCoverSide - 2, 0.01) << "a 108-point tile, the picture inset by 1";
      EXPECT_NEAR(image->rect.min.y, 51, 0.01);
      // With a cover the name starts at 50 + 108 + 8 = 166.
      EXPECT_NEAR(lines.front().rect.min.y, 50 + kPackageCoverSide + kPackageCoverGap, 0.01);
    } else {
      EXPECT_EQ(images, 0);
      EXPECT_NEAR(lines.front().rect.min.y, 50, 0.01);
    }
  }
}

TEST_F(PackageSummary, MeasuringPaintsNothingAndGivesThePaintedHeight) {
  for (const toolkit::TextureHandle& picture : {cover, toolkit::TextureHandle{}}) {
    painter.clear();
    const float measured = package_summary(ctx, nullptr, 200, 0, 400, picture, {"Tools", "Ada", 12});
    EXPECT_TRUE(painter.calls().empty());
    // Painted from 30 but measured from 0: the height must not depend on where the summary stands.
    EXPECT_FLOAT_EQ(measured, package_summary(ctx, &painter, 200, 30, 400, picture, {"Tools", "Ada", 12}));
  }
  // The text is the same in both calls, so their difference is the tile and its gap alone, 116
  // points.
  EXPECT_NEAR(package_summary(ctx, nullptr, 0, 0, 400, cover, {"Tools", "", 3}) -
                  package_summary(ctx, nullptr, 0, 0, 400, nullptr, {"Tools", "", 3}),
              kPackageCoverSide + kPackageCoverGap, 0.01);
}

TEST_F(PackageSummary, ALongNameShrinksIntoTheWidth) {
  // 120 wide letters cannot fit 300 points at size 22, so the name has to come out smaller, though
  // not below 8.
  const std::string name(120, 'W');
  package_summary(ctx, &painter, 200, 0, 300, nullptr, {name, "", 2});
  const auto lines = texts();
  ASSERT_FALSE(lines.empty());
  EXPECT_LT(lines.front().font.size, 22);
  EXPECT_GE(lines.front().font.size, 8);
}

}  // namespace
}  // namespace quobra
