#include "textshape/text_line_layout.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fribidi.h>
#include <gtest/gtest.h>

namespace quobra {
namespace {

// Each case: the clusters as they stand on screen, left to right; for every
// caret boundary in logical order, the edge it is drawn at (k: the left edge
// of the k-th cluster on screen, n: the right edge of the last); and for a
// click in the left quarter of the k-th cluster on screen (then one past the
// right end), the offset it gives: where two runs meet, the one whose caret
// is drawn on that edge.
struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> on_screen;
  std::vector<int> caret_edges;
  std::vector<std::size_t> clicks;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"latin", "Hello", {"H", "e", "l", "l", "o"}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
      {"arabic", "حزمة", {"ة", "م", "ز", "ح"}, {4, 3, 2, 1, 0}, {8, 6, 4, 2, 0}},
      {"hebrew", "שלום", {"ם", "ו", "ל", "ש"}, {4, 3, 2, 1, 0}, {8, 6, 4, 2, 0}},
      // The vowel sign before its consonant on screen stays in its cluster;
      // the conjunct's glyphs are shared by the two clusters it draws.
      {"hindi", "हिन्दी", {"हि", "न्", "दी"}, {0, 1, 2, 3}, {0, 6, 12, 18}},
      {"bengali", "বাংলা", {"বাং", "লা"}, {0, 1, 2}, {0, 9, 15}},
      {"thai", "ที่นี่", {"ที่", "นี่"}, {0, 1, 2}, {0, 9, 18}},
      // A left-to-right paragraph with an Arabic word: at the boundary into
      // the Arabic run the caret stays after the space.
      {"mixed",
       "Пакет 包 حزمة",
       {"П", "а", "к", "е", "т", " ", "包", " ", "ة", "م", "ز", "ح"},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 10, 9, 8},
       {0, 2, 4, 6, 8, 10, 11, 14, 23, 21, 19, 17, 15}},
      // A number and a unit inside an Arabic paragraph read left to right
      // each, the paragraph right to left.
      {"numbers in arabic",
       "حجم 389.5 MB",
       {"M", "B", " ", "3", "8", "9", ".", "5", " ", "م", "ج", "ح"},
       {12, 11, 10, 9, 8, 4, 5, 6, 7, 3, 2, 1, 2},
       {13, 14, 13, 12, 8, 9, 10, 11, 7, 6, 4, 2, 0}},
      {"empty", "", {}, {0}, {0}},
  };
  return table;
}

std::vector<float> screen_edges(const TextLine& line) {
  std::vector<float> edges;
  for (std::size_t i : line.visual_clusters()) edges.push_back(line.clusters[i].left);
  edges.push_back(line.clusters.empty() ? 0 : line.clusters[line.visual_clusters().back()].right);
  return edges;
}

TEST(TextLineLayout, ClustersCaretsAndClicksOfEachScript) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const TextLine line = lay_out_line(c.text, embedded_line_faces(0), 20);
    std::vector<std::string> on_screen;
    for (std::size_t i : line.visual_clusters())
      on_screen.push_back(c.text.substr(line.clusters[i].from, line.clusters[i].to - line.clusters[i].from));
    EXPECT_EQ(on_screen, c.on_screen);
    if (on_screen != c.on_screen) continue;

    // The clusters tile the line: each starts where the one on its left ends.
    const std::vector<float> edges = screen_edges(line);
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) EXPECT_LT(edges[k], edges[k + 1]) << k;
    if (!line.clusters.empty()) EXPECT_NEAR(edges.back(), line.width, 0.01);

    std::vector<std::size_t> boundaries = grapheme_boundaries(c.text);
    ASSERT_EQ(boundaries.size(), c.caret_edges.size());
    for (std::size_t b = 0; b < boundaries.size(); ++b) {
      EXPECT_TRUE(line.is_boundary(boundaries[b]));
      EXPECT_NEAR(line.caret_x(boundaries[b]), edges[static_cast<std::size_t>(c.caret_edges[b])], 0.01)
          << "caret at byte " << boundaries[b];
    }
    ASSERT_EQ(c.clicks.size(), edges.size());
    for (std::size_t k = 0; k < edges.size(); ++k) {
      const float x = k + 1 < edges.size() ? edges[k] + (edges[k + 1] - edges[k]) / 4 : edges[k] + 30;
      EXPECT_EQ(line.offset_at(x), c.clicks[k]) << "click in cluster " << k << " on screen";
    }
  }
}

TEST(TextLineLayout, CaretsStepOverWholeClusters) {
  const std::string hindi = "हिन्दी";
  const TextLine line = lay_out_line(hindi, embedded_line_faces(0), 20);
  // Inside "हि" (after the consonant, before its vowel sign) is no boundary.
  EXPECT_FALSE(line.is_boundary(3));
  EXPECT_EQ(line.boundary_at_or_before(3), 0u);
  EXPECT_EQ(line.next_boundary(0), 6u);
  EXPECT_EQ(line.next_boundary(3), 6u);
  EXPECT_EQ(line.previous_boundary(12), 6u);
  EXPECT_EQ(line.previous_boundary(0), 0u);
  EXPECT_EQ(line.next_boundary(hindi.size()), hindi.size());
}

TEST(TextLineLayout, SelectionOverMixedRunsCoversEachPieceOnScreen) {
  const std::string mixed = "Пакет 包 حزمة";
  const TextLine line = lay_out_line(mixed, embedded_line_faces(0), 20);
  const std::vector<float> edges = screen_edges(line);
  // "т 包 حز": the end of the Cyrillic word up to the middle of the Arabic
  // one, which on screen is its right half.
  const auto pieces = line.selection(8, 19);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NEAR(pieces[0].first, edges[4], 0.01);
  EXPECT_NEAR(pieces[0].second, edges[8], 0.01);
  EXPECT_NEAR(pieces[1].first, edges[10], 0.01);
  EXPECT_NEAR(pieces[1].second, edges[12], 0.01);
  EXPECT_TRUE(line.selection(5, 5).empty());
}

TEST(TextLineLayout, ArabicJoinsAndDirectionComesFromTheFirstStrongLetter) {
  // Joined forms differ from the letters shaped one by one.
  const TextLine word = lay_out_line("حزمة", embedded_line_faces(0), 20);
  const TextLine alone = lay_out_line("ح", embedded_line_faces(0), 20);
  ASSERT_FALSE(word.glyphs.empty());
  ASSERT_FALSE(alone.glyphs.empty());
  EXPECT_NE(word.glyphs.back().glyph, alone.glyphs.front().glyph);  // initial ح against the isolated one
  EXPECT_TRUE(word.right_to_left());
  EXPECT_FALSE(lay_out_line("report حزمة", embedded_line_faces(0), 20).right_to_left());
  EXPECT_TRUE(lay_out_line("389 حزمة", embedded_line_faces(0), 20).right_to_left());
  EXPECT_FALSE(lay_out_line("حزمة", embedded_line_faces(0), 20, {TextDirection::LeftToRight, 0}).right_to_left());
  // Bidirectional controls and bytes that are not UTF-8 keep their offsets.
  const std::string odd = "a\xE2\x81\xA8" "b\xFF";
  const TextLine controls = lay_out_line(odd, embedded_line_faces(0), 20);
  EXPECT_EQ(controls.clusters.size(), 4u);
  EXPECT_EQ(controls.clusters.back().to, odd.size());
}

TEST(TextLineLayout, LongMixedTextsTakeTheLevelsOfTheWholeParagraph) {
  // Long left-to-right texts of words in both directions, numbers after
  // Arabic, brackets around either and marks: every drawn cluster stands at
  // the level the bidirectional algorithm gives its paragraph as a whole.
  struct Piece {
    const char* utf8;
    const char32_t* chars;
  };
  const Piece pieces[] = {{"archive", U"archive"}, {"Пакет", U"Пакет"}, {"包", U"包"}, {"حزمة", U"حزمة"},
                          {"שלום", U"שלום"},       {"हिन्दी", U"हिन्दी"}, {"(", U"("}, {")", U")"},
                          {"[", U"["},             {"]", U"]"},         {"12", U"12"}, {"٣٤", U"٣٤"},
                          {"3.5", U"3.5"},         {"-", U"-"},         {"$", U"$"},   {"%", U"%"},
                          {" ", U" "},             {" ", U" "},         {",", U","},   {"!", U"!"},
                          {"\u200D", U"\u200D"}, {"\u064F", U"\u064F"}, {"\u0301", U"\u0301"}};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text = "a";
    std::u32string chars = U"a";
    std::vector<std::size_t> char_at{0};  // the character each byte belongs to
    const int count = 10 + static_cast<int>(random() % 70);
    for (int k = 0; k < count; ++k) {
      const Piece& p = pieces[random() % std::size(pieces)];
      for (std::size_t b = 0; p.utf8[b]; ++b) text += p.utf8[b];
      for (const char32_t* c = p.chars; *c; ++c) {
        chars += *c;
        const std::size_t bytes = *c < 0x80 ? 1 : *c < 0x800 ? 2 : *c < 0x10000 ? 3 : 4;
        char_at.insert(char_at.end(), bytes, chars.size() - 1);
      }
    }
    ASSERT_EQ(char_at.size(), text.size());
    const auto length = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiChar> in(chars.begin(), chars.end());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(in.data(), length, types.data());
    fribidi_get_bracket_types(in.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_LTR;
    ASSERT_NE(fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()), 0);
    ASSERT_NE(fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), length, 0, FRIBIDI_PAR_LTR, levels.data(),
                                   nullptr, nullptr),
              0);
    const TextLine line = lay_out_line(text, embedded_line_faces(0), 20);
    ASSERT_FALSE(line.right_to_left());
    for (const LineCluster& c : line.clusters)
      if (c.right > c.left) ASSERT_EQ(c.level, levels[char_at[c.from]]) << text << " at byte " << c.from;
  }
}

}  // namespace
}  // namespace quobra
