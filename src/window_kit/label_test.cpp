/*
 * Tests the label routines against a recording toolkit, which keeps the uploads and paint calls so
 * they can be compared with what was asked for. The Labels fixture installs FakeShaper in the
 * process-wide cache, giving pictures of predictable size and a log of the shaping calls. Two
 * tests put the real shaper back, because they check drawn ink and true widths. The cache outlives
 * a single test, so it is emptied before and after each one.
 */
#include <gtest/gtest.h>

#include "i18n/translate.h"
#include "settings/test_environment.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::FontId;

const char* const kArabicCancel = "\xd8\xa5\xd9\x84\xd8\xba\xd8\xa7\xd8\xa1";  // إلغاء

// A shaper that records what it was asked and draws a picture whose size
// follows the text and the pixel size, with coverage that depends on both.
struct FakeShaper {
  // One request as the cache passed it on; px is in pixels, so it already includes the scale.
  struct Call {
    std::string text;
    FontKind kind;
    float px;
  };
  std::vector<Call> calls;
  // Raised by tests that need pictures too wide for a texture or large enough to fill the byte
  // budget.
  float width_per_byte = 3;
  ShapeText get() {
    // The function keeps a pointer to this object, so it must be uninstalled before the FakeShaper
    // is destroyed; TearDown does that.
    return [this](std::string_view text, FontKind kind, float px) {
      calls.push_back({std::string(text), kind, px});
      CoveragePicture p;
      // The ten bytes of kArabicCancel at 13 pixels give 10 * 3 * 13 / 10 + 4 = 43 wide and 17
      // high. The 4 is the 2-pixel margin on both sides, which doesn't grow with the scale.
      p.width = static_cast<int>(static_cast<float>(text.size()) * width_per_byte * px / 10) + 4;
      p.height = static_cast<int>(px) + 4;
      p.values.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
      std::size_t seed = std::hash<std::string_view>{}(text);
      for (std::size_t i = 0; i < p.values.size(); ++i) p.values[i] = static_cast<std::uint8_t>((seed >> (i % 48)) + i);
      return p;
    };
  }
};

class Labels : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    // Layouts need real fonts. A failure here skips the test body, though TearDown still runs.
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx.font_set()));
    clear_shaped_text_cache();
    set_text_shaper_for_tests(shaper.get());
  }
  void TearDown() override {
    // Runs while ctx still exists, so the cache doesn't hold textures past the context they were
    // uploaded through.
    clear_shaped_text_cache();
    // An empty function brings the default shaper back.
    set_text_shaper_for_tests({});
    CURRENT_LANGUAGE = 0;
  }
  testing_support::TempFolder folder_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
  FakeShaper shaper;
};

TEST_F(Labels, PlainTextTakesTheForegroundAndShapedScriptsBecomePictures) {
  LabelLayout cancel = layout_label(ctx, "Cancel", {"ui", 13});
  ASSERT_TRUE(std::holds_alternative<PlainLabel>(cancel));
  EXPECT_EQ(std::get<PlainLabel>(cancel).colour, toolkit_colour(skin::current_palette().fg));
  EXPECT_EQ(std::get<PlainLabel>(cancel).layout->font, (FontId{"ui", 13}));
  EXPECT_TRUE(shaper.calls.empty());

  struct Case {
    std::string text, family;
    FontKind kind;
  } cases[] = {
      {kArabicCancel, "ui", 1},
      {kArabicCancel, "ui-light", 0},
      {kArabicCancel, "display-light", 2},
      {kArabicCancel, "display", 3},
      {std::string("Archive ") + "\xd8\xa8" + " name", "ui", 1},  // one Arabic letter: shaped whole
      {"\xe0\xa4\x95", "ui", 1},                                    // Devanagari
      {"\xe0\xa6\x95", "ui", 1},                                    // Bengali
  };
  for (const auto& c : cases) {
    // No text and kind pair occurs twice in the table, so the cache can't answer for the shaper
    // and exactly one call is expected per case.
    shaper.calls.clear();
    LabelLayout l = layout_label(ctx, c.text, {c.family, 13});
    ASSERT_TRUE(std::holds_alternative<SharedShapedText>(l)) << c.text;
    ASSERT_EQ(shaper.calls.size(), 1u);
    EXPECT_EQ(shaper.calls[0].text, c.text);
    EXPECT_EQ(shaper.calls[0].kind, c.kind) << c.family;
  }
  EXPECT_FALSE(needs_shaping(""));
  // Chinese, accented Latin and an invalid byte all stay with the toolkit's own layout.
  EXPECT_FALSE(needs_shaping("压缩 Ünïcödé \xff"));
  EXPECT_TRUE(std::get<PlainLabel>(layout_label(ctx, "", {"ui", 13})).layout->empty());
}

TEST_F(Labels, TheRealShaperDrawsArabicAtEitherScale) {
  set_text_shaper_for_tests({});
  auto one = shape_text_cached(ctx, kArabicCancel, 1, 13);
  // Only the scale changes between the two requests; the second must get a picture of its own
  // instead of the first one.
  ctx.set_pixels_per_point(2);
  auto two = shape_text_cached(ctx, kArabicCancel, 1, 13);
  ASSERT_TRUE(one->texture);
  ASSERT_TRUE(two->texture);
  EXPECT_GT(one->size.x, 20);
  // About twice the pixels a side; in points only the margin and rounding differ.
  EXPECT_NEAR((two->texture->width() - 4.0) / (one->texture->width() - 4.0), 2.0, 0.1);
  // The 4 pixels of margin are 4 points at scale 1 but 2 points at scale 2, hence a difference of
  // about 2.
  EXPECT_NEAR(one->size.x - two->size.x, 2, 1.0);
  // Some ink, and no pixel whose colour is above its coverage.
  const auto& px = ctx.uploads()[0].pixels;
  int inked = 0;
  // Pixels are four bytes each, with the coverage in the fourth.
  for (std::size_t i = 0; i < px.size(); i += 4) inked += px[i + 3] > 128;
  EXPECT_GT(inked, 20);
}

// A cut measures its candidates without making their pictures, and what it
// measures is what is drawn: the label it keeps fits, at either scale.
TEST_F(Labels, NamesAreMeasuredAsDrawnWithoutPicturesAndCutToFit) {
  set_text_shaper_for_tests({});
  const std::string name = "\u062A\u0642\u0631\u064A\u0631 \u0627\u0644\u0631\u0628\u0639 "
                           "\u0627\u0644\u0633\u0646\u0648\u064A \u0644\u0644\u0645\u062C\u0644\u0633.pdf";
  for (float ppp : {1.0f, 2.0f}) {
    ctx.set_pixels_per_point(ppp);
    // Without this, widths could come from pictures made at the previous scale's pass.
    clear_shaped_text_cache();
    for (const FontId& font : {FontId{"ui-light", 13.5f}, FontId{"display", 21}}) {
      // Counted before measuring; both measures must come before the first layout below, which
      // does upload.
      const std::size_t uploads = ctx.uploads().size();
      const float measured = measure_label(ctx, name, font);
      const float spaced = measure_spaced_label(ctx, name, font);
      EXPECT_EQ(ctx.uploads().size(), uploads) << "no picture for a measure";
      // Compared exactly, not nearly: a cut accepts a candidate on its measured width, so even a
      // small difference could let a label overrun.
      EXPECT_EQ(measured, label_size(layout_label(ctx, name, font)).x);
      EXPECT_EQ(spaced, label_size(layout_spaced_label(ctx, name, font, toolkit::kOpaqueWhite, 0)).x);
      // Half the natural width forces a cut, and the line after next lays the cut text out again
      // to prove that it fits with its ellipsis.
      const std::string cut = cut_label_text(ctx, name, font, measured / 2);
      EXPECT_NE(cut, name);
      EXPECT_LE(label_size(layout_label(ctx, cut, font)).x, measured / 2) << cut;
      const std::string spaced_cut = cut_spaced_label_text(ctx, name, font, spaced / 2);
      EXPECT_LE(label_size(layout_spaced_label(ctx, spaced_cut, font, toolkit::kOpaqueWhite, 0)).x, spaced / 2);
    }
  }
  // Plain text is measured by the toolkit's own layout.
  EXPECT_EQ(measure_label(ctx, "Quarterly report.pdf", {"ui", 13}),
            label_size(layout_label(ctx, "Quarterly report.pdf", {"ui", 13})).x);
  EXPECT_EQ(cut_label_text(ctx, "Quarterly report.pdf", {"ui", 13}, 15), "Quarterly report.pdf");  // too narrow to cut
}

TEST_F(Labels, OneTexturePerKeyWithEachScaleApart) {
  auto a = shape_text_cached(ctx, kArabicCancel, 1, 13);
  auto again = shape_text_cached(ctx, kArabicCancel, 1, 13);
  // Compares pointers: the second request must return the same shared picture, not an equal one.
  EXPECT_EQ(a, again);
  EXPECT_EQ(ctx.uploads().size(), 1u);
  EXPECT_EQ(ctx.uploads()[0].name, std::string("shaped:") + kArabicCancel);
  // White coverage in premultiplied form: every pixel (v, v, v, v).
  const auto& px = ctx.uploads()[0].pixels;
  for (std::size_t i = 0; i < px.size(); i += 4) ASSERT_TRUE(px[i] == px[i + 3] && px[i + 1] == px[i + 3] && px[i + 2] == px[i + 3]);

  ctx.set_pixels_per_point(2);
  auto doubled = shape_text_cached(ctx, kArabicCancel, 1, 13);
  EXPECT_NE(doubled, a);
  EXPECT_EQ(ctx.uploads().size(), 2u);
  // 13 points at 2 pixels per point are shaped at 26 pixels.
  EXPECT_FLOAT_EQ(shaper.calls.back().px, 26);
  // Sizes in points differ only through the fixed 4-pixel margin and rounding.
  EXPECT_NEAR(doubled->size.y, a->size.y - 2, 0.5);
  // The size in points is the uploaded width over the scale: 10 * 3 * 26 / 10 + 4 = 82 pixels, so
  // 41 points.
  EXPECT_EQ(doubled->size.x, static_cast<float>(ctx.uploads()[1].width) / 2);
}

TEST_F(Labels, BadSizesWideLinesAndFailedUploadsGiveEmptyOrCutLabels) {
  for (float size : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    auto s = shape_text_cached(ctx, kArabicCancel, 1, size);
    EXPECT_FALSE(s->texture) << size;
    EXPECT_EQ(s->size, (toolkit::Vec2{0, 0}));
  }
  // Unusable sizes are turned away before the shaper is asked.
  EXPECT_TRUE(shaper.calls.empty());

  ctx.set_max_texture_size(100);
  // The picture would be 10 * 40 * 13 / 10 + 4 = 524 pixels wide, well over the limit of 100, so
  // it has to be cut.
  shaper.width_per_byte = 40;
  auto wide = shape_text_cached(ctx, kArabicCancel, 1, 13);
  ASSERT_TRUE(wide->texture);
  EXPECT_EQ(wide->texture->width(), 100u);
  EXPECT_FLOAT_EQ(wide->size.x, 100);

  ctx.set_upload_fails(true);
  // A text not used before in this test, so that the cache can't hide the failing upload. The
  // result is still an object, only with no texture and no size.
  auto failed = shape_text_cached(ctx, "\xd8\xa8", 1, 13);
  EXPECT_FALSE(failed->texture);
  EXPECT_EQ(failed->size, (toolkit::Vec2{0, 0}));
  paint_label_layout(failed, painter, {255, 255, 255, 255}, {0, 0});
  EXPECT_TRUE(painter.calls().empty());
  // Invalid UTF-8 in a shaped text: the texture's name shows U+FFFD.
  ctx.set_upload_fails(false);
  shape_text_cached(ctx, "\xd8\xa8\xff", 1, 13);
  EXPECT_EQ(ctx.uploads().back().name, "shaped:\xd8\xa8\xef\xbf\xbd");
}

TEST_F(Labels, OutsideNamesStayWithinTheByteBudgetAndReturnIdentical) {
  // Keeps the recorder from holding the pixels of some 20000 uploads.
  ctx.set_keep_upload_pixels(false);
  shaper.width_per_byte = 12;
  const std::string first = std::string("\xd8\xa8") + " 0.txt";
  auto shown = shape_text_cached(ctx, first, 1, 13);
  auto first_pixels_size = ctx.uploads().back().width;
  std::uint64_t most = 0;
  // A 12-byte name makes a picture of 191 by 17 pixels, about 13 KB at four bytes each. The whole
  // run comes to roughly 250 MB, several times the budget, so eviction must happen.
  for (int k = 1; k <= 20000; ++k) {
    // Each name gets its own frame, because pictures drawn in the current one can't be evicted.
    ctx.next_frame();
    shape_text_cached(ctx, std::string("\xd8\xa8 ") + std::to_string(k) + ".txt", 1, 13);
    most = std::max(most, shaped_text_cache_stats().bytes);
  }
  EXPECT_LE(most, kShapedTextByteBudget);
  EXPECT_LT(shaped_text_cache_stats().entries, 20000u);
  // The first name went long ago; shown again it is shaped anew, the same.
  ctx.next_frame();
  auto again = shape_text_cached(ctx, first, 1, 13);
  // shown still owns the evicted picture, so the new one can't reuse its address and the pointers
  // must differ.
  EXPECT_NE(again, shown);
  EXPECT_EQ(again->size, shown->size);
  EXPECT_EQ(ctx.uploads().back().width, first_pixels_size);

  // What the current frame drew is never evicted, even past the budget.
  clear_shaped_text_cache();
  ctx.next_frame();
  shaper.width_per_byte = 8000;  // about 2 MiB a picture
  // Lifts the width limit to 1048576 pixels; these pictures are 31204 or 41604 wide and must not
  // be cut, or they would stay under the budget.
  ctx.set_max_texture_size(1 << 20);
  std::vector<SharedShapedText> this_frame;
  for (int k = 0; k < 40; ++k) this_frame.push_back(shape_text_cached(ctx, "\xd8\xa8" + std::to_string(k), 1, 13));
  EXPECT_EQ(shaped_text_cache_stats().entries, 40u);
  EXPECT_GT(shaped_text_cache_stats().bytes, kShapedTextByteBudget);
  // Getting the same pointers back shows that none of the 40 was dropped and shaped again.
  for (int k = 0; k < 40; ++k) EXPECT_EQ(shape_text_cached(ctx, "\xd8\xa8" + std::to_string(k), 1, 13), this_frame[k]);
  // Once the frame has passed, the 40 pictures may go, and the next insertion must bring the total
  // back within the budget.
  ctx.next_frame();
  shape_text_cached(ctx, "\xd8\xa8 next", 1, 13);
  EXPECT_LE(shaped_text_cache_stats().bytes, kShapedTextByteBudget);
}

TEST_F(Labels, FittedLabelsShrinkToTheWidthButNotBelowEightPoints) {
  const FontId font{"ui", 14};
  float natural = label_size(layout_label(ctx, "Extract everything here", font)).x;
  // Zero and negative widths mean no limit, and a width above the natural one needs no shrinking.
  for (float max : {0.0f, -5.0f, natural + 1}) {
    auto l = layout_fitted_label(ctx, "Extract everything here", font, max);
    EXPECT_EQ(std::get<PlainLabel>(l).layout->font.size, 14) << max;
  }
  auto fitted = layout_fitted_label(ctx, "Extract everything here", font, natural * 0.75f);
  EXPECT_NEAR(std::get<PlainLabel>(fitted).layout->font.size, 14 * 0.75, 1e-3);
  auto half = layout_fitted_label(ctx, "Extract everything here", font, natural / 2);
  EXPECT_EQ(std::get<PlainLabel>(half).layout->font.size, 8);  // 7 would fit; 8 is the floor
  // At 8 of 14 points the label keeps about 0.57 of its natural width, which is more than the half
  // asked for.
  EXPECT_GT(label_size(half).x, natural / 2);
}

TEST_F(Labels, PaintedRectanglesAndSpacedLabels) {
  const FontId font{"ui", 13};
  const toolkit::Rgba8 colour{10, 20, 30, 255};
  // A maximum width of 0 leaves the label at its natural size, so only the placing is tested.
  auto left = paint_fitted_text(ctx, painter, false, "Cancel", font, 100, 50, 0, colour);
  EXPECT_FLOAT_EQ(left.min.x, 100);
  EXPECT_FLOAT_EQ((left.min.y + left.max.y) / 2, 50);
  auto centred = paint_fitted_text(ctx, painter, true, "Cancel", font, 100, 50, 0, colour);
  EXPECT_FLOAT_EQ((centred.min.x + centred.max.x) / 2, 100);
  ASSERT_EQ(painter.calls().size(), 2u);
  EXPECT_EQ(painter.calls()[0].kind, toolkit::PaintKind::Text);
  EXPECT_EQ(painter.calls()[0].colour, colour);  // the painting colour wins
  // The returned rectangle must be the one really painted, since callers can place other things by
  // it.
  EXPECT_EQ(painter.calls()[0].rect, left);

  auto spaced = layout_spaced_label(ctx, "SKINS", font, colour, 2);
  auto unspaced = layout_spaced_label(ctx, "SKINS", font, colour, 0);
  // Five letters have four gaps; no spacing follows the last letter.
  EXPECT_NEAR(label_size(spaced).x - label_size(unspaced).x, 4 * 2, 1e-3);
  // A shaped label ignores the spacing and is a picture at 1.25 × the size.
  auto arabic = layout_spaced_label(ctx, kArabicCancel, font, colour, 2);
  ASSERT_TRUE(std::holds_alternative<SharedShapedText>(arabic));
  EXPECT_FLOAT_EQ(shaper.calls.back().px, 13 * 1.25f);
  // Drops the two text calls from above so that the count below covers the picture alone.
  painter.clear();
  paint_label_layout(arabic, painter, colour, {5, 6});
  ASSERT_EQ(painter.calls().size(), 1u);
  EXPECT_EQ(painter.calls()[0].kind, toolkit::PaintKind::Image);
  EXPECT_EQ(painter.calls()[0].uv, (toolkit::Rect{{0, 0}, {1, 1}}));
  EXPECT_EQ(painter.calls()[0].colour, colour);
}

}  // namespace
}  // namespace quobra
