#include "textshape/text_paragraphs.h"

#include <gtest/gtest.h>

#include "i18n/translate.h"
#include "i18n/translation_tables.h"
#include "textshape/text_shaper.h"

namespace quobra {
namespace {

using Paragraphs = std::vector<std::string_view>;

TEST(Paragraphs, SplitAtEveryKindOfLineBreak) {
  struct Case {
    std::string_view text;
    Paragraphs paragraphs;
  } cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"one\ntwo", {"one", "two"}},
      {"one\r\ntwo", {"one", "two"}},
      {"one\rtwo", {"one", "two"}},
      {"one\n\ntwo", {"one", "", "two"}},            // the empty line stays
      {"one\r\n\r\ntwo\r\n", {"one", "", "two", ""}},
      {"\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},                  // a lone CR, then a CR LF
  };
  for (const auto& c : cases) EXPECT_EQ(split_paragraphs(c.text), c.paragraphs) << c.text;
}

TEST(Paragraphs, DirectionComesFromTheFirstStrongLetter) {
  constexpr auto L = TextDirection::LeftToRight, R = TextDirection::RightToLeft;
  struct Case {
    std::string_view text;
    TextDirection direction;
  } cases[] = {
      {"", L},
      {"Terms", L},
      {"الفقرة الأولى", R},
      {"हिन्दी पाठ", L},
      {"Пакет 包 حزمة", L},                                  // Cyrillic comes first
      {"حزمة Пакет 包", R},
      {"包 حزمة", L},                                         // Han is a left-to-right letter
      {"2024 - 3.5 % «الشروط»", R},                           // digits and punctuation are neutral
      {"123 456", L},                                         // nothing strong
      {"\u2068حزمة\u2069 terms", L},                          // an isolate does not count...
      {"\u2067\u2068a\u2069\u2069 شروط", R},                  // ...nor one nested in another
      {"\u2069 شروط", R},                                     // a stray closing mark is ignored
      {"\xff\xfe شروط", R},                                   // bytes that are not UTF-8 are neutral
  };
  for (const auto& c : cases) EXPECT_EQ(first_strong_direction(c.text), c.direction) << c.text;
}

TEST(Paragraphs, LinesMayStartAfterSpacesAndBetweenHanCharacters) {
  struct Case {
    std::string_view text;
    std::vector<std::size_t> starts;
  } cases[] = {
      {"one two  three", {4, 9}},
      {" lead", {1}},
      {"trail  ", {}},
      {"中文字", {3, 6}},
      {"中文。字", {3, 9}},                  // never before a closing full stop
      {"「中」", {}},                       // nor after an opening bracket or before a closing one
      {"ab中", {2}},
      {"हिन्दी पाठ", {19}},                 // a virama never breaks a word
  };
  for (const auto& c : cases) EXPECT_EQ(line_start_offsets(c.text), c.starts) << c.text;
}

std::u32string visual(std::string_view text) { return visual_order(text); }

TEST(Paragraphs, DirectionMarksTurnTheLineAndAreNotDrawn) {
  // Visual order, left to right: Arabic letters read backwards.
  // An LTR paragraph holding Arabic: the shaper alone lays it out right to left.
  EXPECT_EQ(visual("Пакет 包 حزمة"), U"ةمزح Пакет 包");
  EXPECT_EQ(visual(with_direction("Пакет 包 حزمة", TextDirection::LeftToRight)), U"Пакет 包 ةمزح");
  EXPECT_EQ(visual(isolated_content("Пакет 包 حزمة.qob")), U"Пакет 包 ةمزح.qob");
  // A right-to-left line without Arabic tears a number from its word unless
  // the value is isolated.
  EXPECT_EQ(visual(with_direction("3 files", TextDirection::RightToLeft)), U"files 3");
  EXPECT_EQ(visual(with_direction(isolated_content("3 files"), TextDirection::RightToLeft)), U"3 files");
  EXPECT_EQ(visual(with_direction("files.", TextDirection::RightToLeft)), U".files");
  for (char32_t c : visual(isolated_content("x"))) EXPECT_FALSE(is_bidi_format_character(c));
}

// Every Arabic line with a value keeps the value whole on screen (a size
// with its unit, a duration, a file name), and ".qob" reads ".qob".
TEST(Paragraphs, ArabicLinesKeepTheirValuesWhole) {
  const LanguageIndex saved = CURRENT_LANGUAGE.load();
  CURRENT_LANGUAGE = 4;
  const std::string values[] = {"389.5 MB", "1.5 min", "report.pdf", "12"};
  for (const TranslationRow& row : translation_table(4)) {
    const std::string_view templ = row.translated;
    std::size_t placeholders = 0;
    for (std::size_t at = templ.find("{}"); at != std::string_view::npos; at = templ.find("{}", at + 2)) ++placeholders;
    for (const std::string& value : values) {
      if (placeholders == 0) break;
      const std::u32string shown = visual(fill_translation(templ, std::vector<std::string>(placeholders, value)));
      std::size_t whole = 0;
      for (std::size_t at = shown.find(visual(value)); at != std::u32string::npos; at = shown.find(visual(value), at + 1))
        ++whole;
      EXPECT_EQ(whole, placeholders) << row.english << " with " << value;
    }
    if (templ.find(".qob") != std::string_view::npos)
      EXPECT_NE(visual(fill_translation(templ, std::vector<std::string>(placeholders, "x"))).find(U".qob"),
                std::u32string::npos)
          << row.english;
  }
  CURRENT_LANGUAGE = saved;
}

}  // namespace
}  // namespace quobra
