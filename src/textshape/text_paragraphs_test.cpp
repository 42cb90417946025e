#include "textshape/text_paragraphs.h"

#include <gtest/gtest.h>

#include "i18n/translate.h"
#include "i18n/translation_tables.h"
#include "textshape/text_line_layout.h"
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

// The embedded faces, each character in the face it takes alone, as the
// window's font set picks them (a neutral character does not follow its
// neighbours' face).
class CharacterFaces final : public LineFaces {
 public:
  void choose_faces(std::u32string_view run, std::vector<int>& faces) const override {
    faces.resize(run.size());
    std::vector<int> one;
    for (std::size_t i = 0; i < run.size(); ++i) {
      base_.choose_faces(run.substr(i, 1), one);
      faces[i] = one.at(0);
    }
  }
  hb_font_t* font(int face) const override { return base_.font(face); }
  float units_per_em(int face) const override { return base_.units_per_em(face); }

 private:
  const LineFaces& base_ = embedded_line_faces(0);
};

// A long paragraph cut into pieces: each piece laid out alone in the
// paragraph's direction, the pieces side by side in that direction draw
// the glyphs the whole paragraph draws, as wide as it is, so that a viewer
// may lay out only the pieces it shows.
TEST(Paragraphs, PiecesOfALongParagraphLayOutAloneAsInIt) {
  constexpr auto L = TextDirection::LeftToRight, R = TextDirection::RightToLeft;
  auto repeated = [](std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Case {
    std::string text;
    TextDirection direction;
  } cases[] = {
      {repeated("حزمة ملفات report.pdf للأرشيف 2024 تفتح שלום עולם بعد Open Source Files 3.5 MB، الموافقة ", 12), R},
      {repeated("Archive حزمة ملفات للأرشيف of 包 文件 and шрифт 2024, ", 12), L},
      {repeated("ملف \u2066left to right inside\u2069 ثم \u202Bنص مضمن\u202C بعد ", 12), R},
      {repeated("a (b) [ملف] c! ", 30), L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::vector<std::pair<int, std::uint32_t>> whole_glyphs, piece_glyphs;
    const CharacterFaces faces;
    const TextLine whole = lay_out_line(c.text, faces, 20, {c.direction});
    for (const LineGlyph& g : whole.glyphs) whole_glyphs.emplace_back(g.face, g.glyph);
    std::vector<TextLine> pieces;
    for (std::size_t from = 0; from < c.text.size();) {
      const std::size_t end = paragraph_piece_end(c.text, from, c.direction, 24, 96);
      ASSERT_GT(end, from);
      ASSERT_LE(end, std::max(from + 96, c.text.size()));
      if (end < c.text.size()) {
        ASSERT_GE(end - from, 24u);
        ASSERT_EQ(c.text[end - 1], ' ') << "a cut comes after a space";
      }
      pieces.push_back(lay_out_line(std::string_view(c.text).substr(from, end - from), faces, 20, {c.direction}));
      from = end;
    }
    ASSERT_GT(pieces.size(), 5u);
    if (c.direction == R) std::reverse(pieces.begin(), pieces.end());  // the first piece stands at the right
    float width = 0;
    for (const TextLine& piece : pieces) {
      width += piece.width;
      for (const LineGlyph& g : piece.glyphs) piece_glyphs.emplace_back(g.face, g.glyph);
    }
    EXPECT_EQ(piece_glyphs, whole_glyphs);
    EXPECT_NEAR(width, whole.width, 0.5f);
  }
}

TEST(Paragraphs, PiecesOfTextWithoutSpacesEndOnCharacters) {
  constexpr auto R = TextDirection::RightToLeft;
  std::string text;
  for (int i = 0; i < 100; ++i) text += "حزمةَ";  // a combining mark after every word
  std::string nested = "x \u2067";
  for (int i = 0; i < 40; ++i) nested += "حزمة ";
  nested += "\u2069";
  struct Case {
    std::string text;
    std::size_t max_bytes;
  } cases[] = {{text, 30}, {nested, 40}, {std::string(200, 'a'), 16}, {"\xff\xfe\xfd\xfc\xfb\xfa\xf9", 4}};
  for (const Case& c : cases) {
    std::size_t cuts = 0;
    for (std::size_t from = 0; from < c.text.size(); ++cuts) {
      const std::size_t end = paragraph_piece_end(c.text, from, R, 4, c.max_bytes);
      ASSERT_GT(end, from);
      ASSERT_LE(end, from + c.max_bytes);
      if (end < c.text.size()) {
        EXPECT_NE(static_cast<unsigned char>(c.text[end]) & 0xC0, 0x80) << "inside a character at " << end;
        EXPECT_NE(c.text.substr(end, 2), "\xD9\x8E") << "before a combining mark at " << end;
      }
      from = end;
    }
    EXPECT_GT(cuts, 1u);
  }
  // Inside an isolate no cut is made while it fits: the cut after it.
  const std::size_t isolate_end = nested.size();
  EXPECT_EQ(paragraph_piece_end(nested + " حزمة حزمة", 0, R, 4, isolate_end + 4), isolate_end + 1);
}

}  // namespace
}  // namespace quobra
