// The window's zoom and size plan, and the dialog card's geometry and label
// fitting.
#include <gtest/gtest.h>

#include "oxtel/screens/dialog_card.h"
#include "oxtel/state/window_scale.h"

namespace quobra {
namespace {

TEST(WindowScale, SmallMonitorLowersTheZoomOfTheCompactWindowOnly) {
  // 1366 x 768 pixels at zoom 2: 683 x 384 points.
  ScaleMemo memo;
  ScalePlan plan = plan_ui_scale(memo, {.large = false, .zoom = 2.0f, .monitor = SizePoints{683, 384}, .outer = {}});
  ASSERT_TRUE(plan.zoom);
  EXPECT_NEAR(*plan.zoom, 384.0f * 2 / 568, 1e-4);
  EXPECT_NEAR(*plan.zoom, 1.352f, 1e-3);
  ASSERT_TRUE(plan.layout);  // the zoom changed: the compact size is sent again
  EXPECT_EQ(plan.layout->inner, kCompactWindow);
  EXPECT_FALSE(plan.layout->resizable);

  struct Case {
    float zoom;
    SizePoints monitor;
    bool large;
  } unchanged[] = {
      {1.0f, {683, 384}, false},  // only zooms above 1 are fitted
      {2.0f, {100, 100}, false},  // the fit would be below 0.5
      {2.0f, {683, 384}, true},   // the browser's layout is never zoomed down
      {1.5f, {600, 568}, false},  // already fits
  };
  for (const Case& c : unchanged) {
    ScaleMemo m{c.large, c.zoom};
    EXPECT_FALSE(plan_ui_scale(m, {.large = c.large, .zoom = c.zoom, .monitor = c.monitor, .outer = {}}).zoom)
        << c.zoom << " " << c.monitor.width;
  }
}

TEST(WindowScale, BrowserGrowsAboutItsCentreAndShrinksBack) {
  ScaleMemo memo;
  const ScreenRect compact{400, 100, 500, 560};
  ScalePlan grow = plan_ui_scale(memo, {.large = true, .zoom = 1.0f, .monitor = SizePoints{1920, 1080}, .outer = compact});
  ASSERT_TRUE(grow.layout);
  EXPECT_TRUE(grow.layout->resizable);
  EXPECT_EQ(grow.layout->inner, (SizePoints{1120, 720}));
  EXPECT_EQ(grow.layout->minimum, (SizePoints{880, 560}));
  ASSERT_TRUE(grow.layout->move_to);
  EXPECT_EQ(grow.layout->move_to->width, 650 - 560);  // centre x 650
  EXPECT_EQ(grow.layout->move_to->height, 40);        // 380 - 360 = 20, but the old top (100) clamped to 40
  EXPECT_TRUE(memo.large);

  // The same request again sends nothing.
  EXPECT_FALSE(plan_ui_scale(memo, {.large = true, .zoom = 1.0f, .monitor = SizePoints{1920, 1080}, .outer = {}}).layout);

  ScalePlan shrink = plan_ui_scale(memo, {.large = false, .zoom = 1.0f, .monitor = SizePoints{1920, 1080},
                                          .outer = ScreenRect{90, 40, 1120, 720}});
  ASSERT_TRUE(shrink.layout);
  EXPECT_EQ(shrink.layout->inner, kCompactWindow);
  EXPECT_EQ(shrink.layout->minimum, kCompactWindow);
  EXPECT_EQ(shrink.layout->move_to->width, 650 - 250);

  // A small monitor caps the large size; an unknown one takes the largest.
  ScaleMemo small;
  auto capped = plan_ui_scale(small, {.large = true, .zoom = 1.0f, .monitor = SizePoints{1000, 700}, .outer = {}});
  EXPECT_EQ(capped.layout->inner, (SizePoints{960, 640}));
  EXPECT_EQ(capped.layout->minimum, (SizePoints{880, 560}));
  EXPECT_FALSE(capped.layout->move_to);
  ScaleMemo unknown;
  EXPECT_EQ(plan_ui_scale(unknown, {.large = true, .zoom = 1.0f, .monitor = {}, .outer = {}}).layout->inner,
            kLargeWindowMost);
  // Never placed off the top-left corner.
  ScaleMemo corner;
  auto placed = plan_ui_scale(corner, {.large = true, .zoom = 1.0f, .monitor = {}, .outer = ScreenRect{0, 0, 500, 560}});
  EXPECT_EQ(placed.layout->move_to->width, 0);
  EXPECT_EQ(placed.layout->move_to->height, 0);
}

TEST(DialogCard, SizesFollowTheDialogAndTheScreen) {
  const SizePoints screen{500, 560};
  EXPECT_EQ(card_size(ModalTag::PasswordPrompt, screen, {.cover = true}).height -
                card_size(ModalTag::PasswordPrompt, screen, {}).height,
            136);
  EXPECT_EQ(cover_picture_side({300, 300}), 160);
  EXPECT_EQ(cover_picture_side({2000, 1200}), 560);
  EXPECT_EQ(card_size(ModalTag::Cover, {2000, 1200}, {}), (SizePoints{620, 690}));
  EXPECT_EQ(card_size(ModalTag::LegalStatement, screen, {}), (SizePoints{430, 520}));
  EXPECT_EQ(card_size(ModalTag::LegalStatement, {500, 400}, {}), (SizePoints{430, 376}));
  EXPECT_EQ(card_size(ModalTag::Message, screen, {.text_height = 40}), (SizePoints{400, 270}));
  EXPECT_EQ(card_size(ModalTag::Message, screen, {.text_height = 900}), (SizePoints{400, 490}));  // capped at H - 300
  EXPECT_EQ(card_size(ModalTag::LibraryInfo, screen, {.cover = true, .description_height = 200, .legal_text = true}),
            (SizePoints{460, 536}));
  EXPECT_EQ(card_size(ModalTag::About, screen, {}), (SizePoints{372, 390}));
  EXPECT_EQ(card_size(ModalTag::ArchiverMissing, screen, {.body_height = 40}), (SizePoints{400, 290}));
  EXPECT_EQ(card_size(ModalTag::None, screen, {}), (SizePoints{0, 0}));

  const ScreenRect card = centred_card({10, 20, 500, 560}, {400, 300});
  EXPECT_EQ(card.x, 60);
  EXPECT_EQ(card.y, 150);
}

TEST(DialogCard, LabelsAreCutAtCharactersWithAnEllipsis) {
  // Ten points per character, the ellipsis included.
  auto measure = [](std::string_view s) {
    float w = 0;
    for (unsigned char c : s)
      if ((c & 0xC0) != 0x80) w += 10;
    return w;
  };
  struct Case {
    std::string text;
    float width;
    std::string shown;
  } cases[] = {
      {"abcd", 40, "abcd"},                  // an exact fit stays whole
      {"abcdef", 39, "ab\u2026"},
      {"abcdefgh", 15, "abcdefgh"},          // below 16 points: whole
      {"ab cdef", 40, "ab \u2026"},          // a space before the ellipsis stays
      {"äöüß", 30, "äö\u2026"},              // never inside a character
      {"abc", 16, "\u2026"},                 // nothing else fits
      {"ملف طويل جدا", 20, "ملف طويل جدا"},  // Arabic is never cut
      {"बहुत लंबा नाम", 20, "बहुत लंबा नाम"},  // nor Devanagari
  };
  for (const Case& c : cases) EXPECT_EQ(fit_text_with_ellipsis(c.text, c.width, measure), c.shown) << c.text;
}

// Ten points per character, the ellipsis included.
float ten_per_character(std::string_view s) {
  float w = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) w += 10;
  return w;
}

TEST(DialogCard, HintsAreShortenedByWholeWordsInShapedScriptsOrLeftOut) {
  struct Case {
    std::string text;
    float width;
    std::string shown;
  } cases[] = {
      {"Double-click to open", 200, "Double-click to open"},  // fits
      {"Double-click to open", 90, "Double-c\u2026"},        // Latin: any character
      {"abc", 10, ""},                                        // not even the ellipsis: left out
      {"abc", 0, ""},
      // Devanagari and Arabic lose whole words, and a dangling " ·" with them.
      {"खोलें · दायाँ क्लिक", 140, "खोलें \u00B7 दायाँ\u2026"},
      {"खोलें · दायाँ क्लिक", 130, "खोलें\u2026"},
      {"खोलें · दायाँ क्लिक", 60, "खोलें\u2026"},
      {"افتح · انقر بالزر", 50, "افتح\u2026"},
      {"खोलें · दायाँ क्लिक", 40, ""},          // not one word fits
      {"लंबा", 20, ""},                          // one long word is never cut inside
  };
  for (const Case& c : cases)
    EXPECT_EQ(fit_hint_text(c.text, c.width, ten_per_character), c.shown) << c.text << " at " << c.width;
}

TEST(DialogCard, LongWordsAreShortenedInTheirMiddle) {
  struct Case {
    std::string text;
    float width;
    std::string shown;
  } cases[] = {
      {"short words stay", 60, "short words stay"},
      {"/home/user/very/long/name.txt", 110, "/home\u2026e.txt"},  // start and end kept
      {"Skipping '/a/b/c/d/e/f/g/h': link\nnext", 100, "Skipping '/a/b\u2026/h': link\nnext"},
      {"नमस्तेदुनिया", 60, "नम\u2026या"},          // no cut after the virama or before a sign
      {"abc", 15, "abc"},                                     // below 16 points: whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(shorten_long_words(c.text, c.width, ten_per_character), c.shown) << c.text << " at " << c.width;
}

// The frame that grows the window lays out at the new size: the window's
// own size comes only once it arrived, or once the wait for it ran out.
TEST(WindowScale, FramesLayOutAtTheSizeTheWindowGrowsTo) {
  ScaleMemo memo;
  const SizePoints compact{500, 560}, large{1120, 720};
  EXPECT_EQ(frame_layout_size(memo, compact, compact), compact);  // nothing sent
  memo.growing_to = large;
  memo.growing_frames = 2;
  EXPECT_EQ(frame_layout_size(memo, compact, compact), large);
  EXPECT_EQ(frame_layout_size(memo, std::nullopt, compact), large);
  EXPECT_EQ(frame_layout_size(memo, compact, compact), compact);  // refused: the window's size again
  EXPECT_FALSE(memo.growing_to);
  memo.growing_to = large;
  memo.growing_frames = 5;
  EXPECT_EQ(frame_layout_size(memo, SizePoints{1120.5f, 719.5f}, compact), (SizePoints{1120.5f, 719.5f}));
  EXPECT_FALSE(memo.growing_to);  // arrived
  EXPECT_EQ(frame_layout_size(memo, SizePoints{900, 600}, compact), (SizePoints{900, 600}));  // resized by hand
  // A window manager that gives another size: that size, at once.
  memo.growing_to = large;
  memo.growing_from = compact;
  memo.growing_frames = 5;
  EXPECT_EQ(frame_layout_size(memo, compact, compact), large);
  EXPECT_EQ(frame_layout_size(memo, SizePoints{1100, 700}, compact), (SizePoints{1100, 700}));
  EXPECT_FALSE(memo.growing_to);
}

}  // namespace
}  // namespace quobra
