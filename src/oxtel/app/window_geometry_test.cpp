// The window's zoom and size plan, and the dialog card's geometry and label
// fitting.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "oxtel/screens/dialog_card.h"
#include "oxtel/state/window_scale.h"
#include "textshape/text_line_layout.h"
#include "textshape/text_shaper.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"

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
      {"ملف طويل جدا", 50, "ملف \u2026"},   // Arabic is cut as every script is
      {"बहुत लंबा नाम", 45, "बहु\u2026"},      // and Devanagari, by whole clusters
  };
  for (const Case& c : cases) EXPECT_EQ(fit_text_with_ellipsis(c.text, c.width, measure), c.shown) << c.text;
}

// Names in every script, cut as the windows draw them: a name is content,
// set in its own isolate (content_label), and measured as laid out.
TEST(DialogCard, NamesInEveryScriptAreCutToFitWithTheEllipsisAtTheirLogicalEnd) {
  auto width = [](std::string_view t) { return lay_out_line(t, embedded_line_faces(0), 16).width; };
  auto decode = [](std::string_view t) {
    std::vector<std::pair<std::size_t, char32_t>> out;  // byte offset, character
    for (std::size_t at = 0; at < t.size();) {
      utf8proc_int32_t c = 0;
      const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(t.data() + at),
                                      static_cast<utf8proc_ssize_t>(t.size() - at), &c);
      out.push_back({at, static_cast<char32_t>(c)});
      at += static_cast<std::size_t>(n);
    }
    return out;
  };
  auto is_mark = [](char32_t c) {
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC || category == UTF8PROC_CATEGORY_ME;
  };
  auto is_virama = [](char32_t c) {
    return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->combining_class == 9;
  };
  const std::string_view ellipsis = "\u2026", joiner = "\u200D", pdi = "\u2069";
  struct Name {
    std::string text;
    bool right_to_left;  // how the name reads, so where its end stands
  } names[] = {
      {"Quarterly report for the board.pdf", false},
      {"تقرير الربع السنوي لمجلس الإدارة.pdf", true},
      {"बोर्ड के लिए तिमाही रिपोर्ट क्षेत्रवार.pdf", false},
      {"Пакет 包 حزمة ملفات طويلة جدا.qob", false},
      {"דוח רבעוני לדירקטוריון המלא.pdf", true},
      {"董事会季度报告最终版本的全部附件.pdf", false},
  };
  for (const Name& name : names) {
    const std::string label = content_label(name.text);
    for (float max : {70.0f, 120.0f, 180.0f}) {
      SCOPED_TRACE(name.text + " at " + std::to_string(max));
      std::string shown = fit_text_with_ellipsis(label, max, width);
      ASSERT_LT(max, width(label));
      EXPECT_LE(width(shown), max) << shown;
      // What is kept is the name's head; the ellipsis follows it (a joiner
      // before it, closing marks after it) where the name's end was.
      std::string_view rest = shown;
      while (rest.ends_with(pdi)) rest.remove_suffix(pdi.size());
      ASSERT_TRUE(rest.ends_with(ellipsis)) << shown;
      rest.remove_suffix(ellipsis.size());
      if (rest.ends_with(joiner)) rest.remove_suffix(joiner.size());
      ASSERT_TRUE(std::string_view(label).starts_with(rest)) << shown;
      // Whole clusters: no mark is left behind, no conjunct parted.
      const auto after = decode(std::string_view(label).substr(rest.size()));
      const auto kept = decode(rest);
      ASSERT_FALSE(after.empty());
      EXPECT_FALSE(is_mark(after.front().second)) << shown;
      if (!kept.empty()) EXPECT_FALSE(is_virama(kept.back().second)) << shown;
      // The longest head that fits: one more cluster would not.
      std::size_t next = rest.size();
      for (std::size_t b : grapheme_boundaries(label))
        if (b > rest.size()) {
          next = b;
          break;
        }
      EXPECT_GT(width(std::string(label.substr(0, next)) + std::string(ellipsis)), max - 1) << shown;
      // On the line the ellipsis stands at the end the name reads towards:
      // the left of a right-to-left name, the right of the others.
      const TextLine line = lay_out_line(shown, embedded_line_faces(0), 16);
      const std::size_t at = rest.size() + (shown.substr(rest.size()).starts_with(joiner) ? joiner.size() : 0);
      float ellipsis_x = -1, least = line.width, most = 0;
      for (const LineGlyph& g : line.glyphs) {
        if (g.offset == at) ellipsis_x = g.x;
        least = std::min(least, g.x);
        most = std::max(most, g.x);
      }
      ASSERT_GE(ellipsis_x, 0) << shown;
      EXPECT_EQ(ellipsis_x, name.right_to_left ? least : most) << shown;
    }
  }
}

// A cut inside an Arabic word keeps the letters joined, the last one in the
// form it has in the whole word; a mixed name keeps its words in order.
TEST(DialogCard, ACutArabicWordKeepsItsJoiningAndAMixedNameItsOrder) {
  auto width = [](std::string_view t) { return lay_out_line(t, embedded_line_faces(0), 16).width; };
  const std::string head = "\u0645\u0644\u0641\u200D\u2026";  // ملف, joined to the alef that followed
  const std::string words = "\u0645\u0644\u0641\u0627\u062A \u0637\u0648\u064A\u0644\u0629";  // ملفات طويلة
  EXPECT_EQ(fit_text_with_ellipsis(words, width(head) + 0.5f, width), head);
  const std::string mixed = content_label("Пакет 包 حزمة ملفات طويلة");
  const float room = width(content_label("Пакет 包 حزمة ملف\u200D\u2026")) + 0.5f;
  const std::string shown = fit_text_with_ellipsis(mixed, room, width);
  // Cyrillic, Han, then the Arabic words read right to left, and the
  // ellipsis after them where the name went on.
  EXPECT_EQ(visual_order(shown), U"Пакет 包 \u200D\u0641\u0644\u0645 \u0629\u0645\u0632\u062D\u2026");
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
