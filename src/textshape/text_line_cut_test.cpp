#include "textshape/text_line_cut.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "textshape/text_line_layout.h"

namespace quobra {
namespace {

TEST(LineCut, CutsFallBetweenWholeClustersAndNeverInsideAConjunct) {
  struct Case {
    std::string text;
    std::vector<std::size_t> offsets;
  } cases[] = {
      {"abc", {0, 1, 2}},
      {"e\u0301x", {0, 3}},                 // a letter and its combining accent
      {"\u0915\u094D\u0937\u092E\u093E", {0, 9}},  // क्ष + मा: the conjunct and the vowel sign stay
      {"\u0915\u094D\u200D\u0937", {0}},    // a half form joined by ZWJ is still one conjunct
      {"\u0915\u094D \u0937", {0, 6, 7}},   // a word-final virama ends its cluster
      {"\u0645\u064E\u0631\u062D", {0, 4, 6}},  // مَرح: the vowel mark stays on its letter
      {"\x80z", {0, 1}},                    // a stray byte is one character
      {"", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_cut_offsets(c.text), c.offsets) << c.text;
}

// The glyphs the layout draws for the cluster that starts at byte `offset`
// (a letter with the joiner after it is one cluster).
std::vector<std::uint32_t> glyphs_at(std::string_view text, std::size_t offset) {
  const TextLine line = lay_out_line(text, embedded_line_faces(0), 32);
  std::vector<std::uint32_t> glyphs;
  for (const LineGlyph& g : line.glyphs)
    if (g.offset == offset) glyphs.push_back(g.glyph);
  return glyphs;
}

bool draws(std::string_view text, std::size_t offset, std::uint32_t glyph) {
  const std::vector<std::uint32_t> glyphs = glyphs_at(text, offset);
  return std::ranges::find(glyphs, glyph) != glyphs.end();
}

TEST(LineCut, ALetterCutFromTheLetterItJoinsKeepsItsForm) {
  const std::string word = "\u0645\u0644\u0641\u0627\u062A";  // ملفات
  const std::size_t feh = 4;                                  // ف, joined to the alef after it
  EXPECT_EQ(line_cut_at(word, 6), "\u0645\u0644\u0641\u200D\u2026");
  const std::vector<std::uint32_t> joined = glyphs_at(word, feh);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_TRUE(draws(line_cut_at(word, 6), feh, joined[0]));
  // Without the joiner the letter would end the word in its final form.
  EXPECT_FALSE(draws("\u0645\u0644\u0641\u2026", feh, joined[0]));
  // An alef joins nothing after it, and a space parts two words: no joiner.
  EXPECT_EQ(line_cut_at(word, 8), "\u0645\u0644\u0641\u0627\u2026");
  EXPECT_EQ(line_cut_at("\u0645\u0644\u0641 \u0643", 6), "\u0645\u0644\u0641\u2026");
  // A vowel mark between the two letters does not part them.
  EXPECT_EQ(line_cut_at("\u0628\u064E\u0628", 4), "\u0628\u064E\u200D\u2026");
  // Latin letters never join.
  EXPECT_EQ(line_cut_at("abc", 1), "a\u2026");
}

TEST(LineCut, IsolatesAndEmbeddingsOpenedInTheHeadAreClosedAfterTheEllipsis) {
  const std::string fsi = "\u2068", pdi = "\u2069", rle = "\u202B", pdf = "\u202C";
  EXPECT_EQ(line_cut_at("Delete \u201C" + fsi + "abcdef" + pdi + "\u201D?", 15),
            "Delete \u201C" + fsi + "ab\u2026" + pdi);
  EXPECT_EQ(line_cut_at(fsi + "a" + rle + "bc" + pdf + "d" + pdi, 8), fsi + "a" + rle + "b\u2026" + pdf + pdi);
  EXPECT_EQ(line_cut_at(fsi + "ab" + pdi + "cd", 9), fsi + "ab" + pdi + "c\u2026");  // nothing left open
}

// Ten a character, the ellipsis too; a joiner takes no room.
float ten_a_character(std::string_view s) {
  float w = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && s.substr(i, 3) != "\u200D") w += 10;
  return w;
}

TEST(LineCut, TheLongestHeadThatFitsIsKept) {
  const LineMeasure measure = ten_a_character;
  EXPECT_EQ(cut_line_to_width("abcdef", 60, measure), "abcdef");
  EXPECT_EQ(cut_line_to_width("abcdef", 59, measure), "abcd\u2026");
  EXPECT_EQ(cut_line_to_width("ab cdef", 40, measure), "ab \u2026");  // the space before the ellipsis stays
  EXPECT_EQ(cut_line_to_width("abc", 5, measure), "\u2026");           // not even the ellipsis fits
  EXPECT_EQ(cut_line_to_width("e\u0301e\u0301e\u0301", 35, measure), "e\u0301\u2026");
}

TEST(LineCut, AHintGivesWayByWholeWords) {
  struct Case {
    std::string text;
    float width;
    std::optional<std::string> shown;
  } cases[] = {
      {"open the file", 130, "open the\u2026"},          // the longest run of words that fits
      {"open the file", 89, "open\u2026"},
      {"open · right-click", 170, "open\u2026"},        // no dangling separator
      {"open", 100, std::nullopt},                       // one word: nothing to cut at
      {"open the file", 40, std::nullopt},               // not even the first word fits
      {"\u2068open it\u2069 now", 70, "\u2068open\u2026\u2069"},  // what the head opened is closed
      {"\u0600 \u0661 x", 30, std::nullopt},             // a space a cluster holds is no word's end
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut_line_at_word_to_width(c.text, c.width, ten_a_character), c.shown) << c.text;
}

}  // namespace
}  // namespace quobra
