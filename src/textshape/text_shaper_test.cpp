#include "textshape/text_shaper.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "i18n/translation_tables.h"
#include "textshape/character_classes.h"
#include "textshape/embedded_fonts.h"
#include "textshape/font_faces.h"
#include "textshape/inserted_characters_for_tests.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

std::u32string utf32(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto b = static_cast<unsigned char>(utf8[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    out.push_back(c);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// The metrics of the faces as Debian ships them: Inter 4.0 has other units
// per em and vertical metrics than Inter 3, the Noto faces as listed.
TEST(EmbeddedFaces, MetricsComeFromTheEmbeddedFiles) {
  struct Case {
    int face;
    float upem, ascender, descender;
  } cases[] = {
      {0, 2816, 2728, -680}, {1, 2816, 2728, -680}, {2, 2048, 1974, -502}, {3, 2048, 1974, -502},
      {4, 1000, 896, -408},  {5, 1000, 896, -408},  {6, 1000, 917, -408},  {7, 1000, 917, -408},
      {8, 1000, 1374, -738}, {9, 1000, 1374, -738},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kEmbeddedFontNames[static_cast<std::size_t>(c.face)]);
    const FaceMetrics& m = face_metrics(c.face);
    EXPECT_EQ(m.units_per_em, c.upem);
    EXPECT_EQ(m.ascender, c.ascender);
    EXPECT_EQ(m.descender, c.descender);
  }
  // The faces as stored: the Chinese face, compressed, is most of it.
  std::size_t total = embedded_font_bytes();
  EXPECT_GT(total, 2'000'000u);
  EXPECT_LT(total, 7'000'000u);
}

TEST(EmbeddedFaces, ScriptFacesHoldTheirBlocksAndLatinFacesLackSomeSymbols) {
  struct Case {
    int face;
    char32_t c;
    bool mapped;
  } cases[] = {
      {0, U'A', true},      {0, U'Ж', true},       {0, U'—', true},      {3, U'é', true},
      {4, U'क', true},      {4, U'.', true},       {6, U'ক', true},      {6, U'।', true},
      {8, U'م', true},      {8, U' ', true},       {9, U'٣', true},
      // Inter has neither the square of the option pills nor the replacement
      // character, so those show the face's missing-glyph shape.
      {0, U'▣', false},     {1, U'\uFFFD', false}, {4, U'م', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "face " << c.face << " U+" << std::hex << static_cast<unsigned>(c.c));
    EXPECT_EQ(face_glyph_for(c.face, c.c) != 0, c.mapped);
  }
}

// The Chinese face is built in whole: every Han character the catalogue
// uses, and the names a machine without a CJK system font must still show
// (Han beyond the Basic Multilingual Plane, bopomofo, kana, Hangul, enclosed
// forms), drawn by the shaper's last face.
TEST(EmbeddedFaces, ChineseFaceHoldsTheCatalogueAndEveryCjkScript) {
  std::ifstream in(QUOBRA_SOURCE_DIR "/src/i18n/translation_tables.cpp", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::set<char32_t> han;
  for (char32_t c : utf32(ss.str() + "中文"))
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF)) han.insert(c);
  ASSERT_GT(han.size(), 10u);
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  std::span<const std::uint8_t> bytes = noto_sans_sc_thin_font();
  FT_Face face;
  ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  EXPECT_STREQ(face->family_name, "Noto Sans CJK SC Thin");
  for (char32_t c : han) EXPECT_NE(FT_Get_Char_Index(face, c), 0u) << "U+" << std::hex << static_cast<unsigned>(c);
  for (char32_t c : utf32("王𫖯李𬌗明ㄅㄆㄇファイル한국어㈱")) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
    EXPECT_NE(FT_Get_Char_Index(face, c), 0u);
    EXPECT_NE(face_glyph_for(kSymbolFace, c), 0u);
  }
  EXPECT_GT(face->num_glyphs, 40'000);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

TEST(FaceResolution, StrongCharactersTakeTheirScriptFaceAndTheKindsWeight) {
  struct Case {
    char32_t c;
    std::uint8_t by_kind[4];
  } cases[] = {
      {U'A', {0, 1, 2, 3}},  {U'Ж', {0, 1, 2, 3}},  {U'7', {0, 1, 2, 3}},  {U'क', {4, 5, 4, 5}},
      {U'ि', {4, 5, 4, 5}},  {U'ক', {6, 7, 6, 7}},  {U'ম', {6, 7, 6, 7}},  {U'م', {8, 9, 8, 9}},
      {U'٣', {8, 9, 8, 9}},  {U'ﻻ', {8, 9, 8, 9}},  {U'\u1CE9', {4, 5, 4, 5}},
  };
  for (const Case& c : cases) {
    for (FontKind kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.c) << " kind " << int(kind));
      EXPECT_EQ(resolve_run_faces(std::u32string(1, c.c), kind), std::vector<std::uint8_t>{c.by_kind[kind]});
    }
  }
}

TEST(FaceResolution, NeutralsFollowTheirNeighbours) {
  struct Case {
    std::string label, text;
    FontKind kind;
    std::vector<std::uint8_t> faces;
  } cases[] = {
      {"space between Arabic words", "مع بك", 0, {8, 8, 8, 8, 8}},
      {"space between Latin words", "ab cd", 1, {1, 1, 1, 1, 1}},
      {"full stop after Devanagari", "क.", 0, {4, 4}},
      {"only spaces and punctuation", " .,!", 3, {3, 3, 3, 3}},
      {"leading neutral looks ahead", "(क", 2, {4, 4}},
      {"leading space before Arabic", " م", 1, {9, 9}},
      {"Latin after Bengali keeps Latin", "ক a", 0, {6, 6, 0}},
      // Neutrals take a face that has their glyph: the neighbours' first,
      // then their own script's, then any face of the set.
      {"pill square takes the symbol face", "क▣", 0, {4, kSymbolFace}},
      {"pill square before a Latin word", "▣ Cover", 1, {kSymbolFace, 1, 1, 1, 1, 1, 1}},
      // The Chinese face has them too, but comes last for a mark.
      {"quotation mark and space after Han", "中“ 中", 0, {kSymbolFace, 0, 0, kSymbolFace}},
      {"full-width comma after Han", "中，", 0, {kSymbolFace, kSymbolFace}},
      {"Arabic question mark after a Latin name", "»؟", 0, {0, 8}},
      {"Arabic question mark after a Latin letter", "f؟", 1, {1, 9}},
      {"danda after a Latin letter", "a।", 0, {0, 4}},
      {"Latin comma after Devanagari keeps the Devanagari face", "क,", 2, {4, 4}},
      {"a Han letter in the symbol face", "中", 0, {kSymbolFace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(resolve_run_faces(utf32(c.text), c.kind), c.faces);
  }
}

TEST(TextShaping, LineMetricsComeFromEveryFaceInUse) {
  struct Case {
    std::string label, text;
    FontKind kind;
    std::vector<std::uint8_t> faces;
    float ascent_per_px, descent_per_px;
  } cases[] = {
      {"Cancel", "Cancel", 1, {1}, 2728.0f / 2816, 680.0f / 2816},
      // Hindi: the Latin face is taller, the Devanagari face reaches lower.
      {"Hindi light", "रद्द करें", 0, {0, 4}, 2728.0f / 2816, 0.408f},
      {"Hindi display", "रद्द करें", 3, {3, 5}, 1974.0f / 2048, 0.408f},
      {"Bengali", "বাতিল", 1, {1, 7}, 2728.0f / 2816, 0.408f},
      {"Arabic", "إلغاء", 0, {0, 8}, 1.374f, 0.738f},
      {"empty", "", 2, {2}, 1974.0f / 2048, 502.0f / 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const float px = 26;
    ShapedRun run = shape_text_run(c.text, c.kind, px);
    EXPECT_EQ(run.faces_in_use, c.faces);
    EXPECT_FLOAT_EQ(run.ascent, c.ascent_per_px * px);
    EXPECT_FLOAT_EQ(run.descent, c.descent_per_px * px);
    if (c.text.empty()) {
      EXPECT_TRUE(run.glyphs.empty());
      EXPECT_EQ(run.width, 0);
    } else {
      EXPECT_GT(run.width, 0);
    }
  }
}

TEST(TextShaping, LatinLineIsLeftToRightWithWidthAsTotalAdvance) {
  ShapedRun run = shape_text_run("Cancel", 1, 13);
  ASSERT_EQ(run.glyphs.size(), 6u);
  EXPECT_EQ(run.glyphs[0].glyph, face_glyph_for(1, U'C'));
  for (std::size_t i = 1; i < run.glyphs.size(); ++i) EXPECT_GT(run.glyphs[i].x, run.glyphs[i - 1].x);
  EXPECT_GT(run.width, run.glyphs.back().x);
  EXPECT_NEAR(shape_text_run("Cancel", 1, 26).width, 2 * run.width, 1e-3);
}

TEST(TextShaping, ArabicRowIsRightToLeftWithALeftToRightNumber) {
  const std::string text = fill_placeholders("{} ملفات تم استخراجها إلى {}", {"125", "Desktop"});
  ShapedRun run = shape_text_run(text, 0, 20);
  ASSERT_FALSE(run.glyphs.empty());
  // Display order: "Desktop" at the left, the Arabic words, the count at the
  // right end, its digits still reading left to right.
  const std::uint32_t one = face_glyph_for(0, U'1'), two = face_glyph_for(0, U'2'), five = face_glyph_for(0, U'5');
  const auto& g = run.glyphs;
  ASSERT_GE(g.size(), 3u);
  EXPECT_EQ(g[g.size() - 3].glyph, one);
  EXPECT_EQ(g[g.size() - 2].glyph, two);
  EXPECT_EQ(g[g.size() - 1].glyph, five);
  EXPECT_EQ(g[0].face, 0);
  EXPECT_EQ(g[0].glyph, face_glyph_for(0, U'D'));
  // The Arabic words are in the Arabic face and joined: their glyphs include
  // contextual forms that no letter maps to on its own.
  std::set<std::uint32_t> nominal;
  for (char32_t c : utf32(text)) nominal.insert(face_glyph_for(8, c));
  int arabic = 0, contextual = 0;
  for (const ShapedGlyph& glyph : g) {
    if (glyph.face != 8) continue;
    ++arabic;
    if (!nominal.count(glyph.glyph)) ++contextual;
  }
  EXPECT_GT(arabic, 15);
  EXPECT_GT(contextual, 8);
  EXPECT_EQ(run.faces_in_use, (std::vector<std::uint8_t>{0, 8}));
  float previous = -1;
  for (const ShapedGlyph& glyph : g) {
    if (glyph.face != 0) continue;
    EXPECT_GT(glyph.x, previous);  // Latin runs laid out left to right
    previous = glyph.x;
  }
}

using testing_support::LanguageGuard;

bool contains_glyph_sequence(const std::vector<ShapedGlyph>& line, const std::vector<ShapedGlyph>& part) {
  const auto same = [](const ShapedGlyph& a, const ShapedGlyph& b) { return a.face == b.face && a.glyph == b.glyph; };
  return std::search(line.begin(), line.end(), part.begin(), part.end(), same) != line.end();
}

// Values set into an Arabic sentence keep their own left-to-right order: a
// size with its unit, a file name, a method, a range of sizes. Without the
// isolation the digits after Arabic letters turn into Arabic numbers and
// "8 B" reads "B 8".
TEST(TextShaping, ValuesInARightToLeftSentenceKeepTheirOrder) {
  LanguageGuard guard;
  CURRENT_LANGUAGE = 4;
  const char* values[] = {"8 B", "12.5 MB", "report.pdf", "LZMA2 43", "7 KB \u2192 3 KB (43 %)"};
  struct Template {
    const char* label;
    std::string (*fill)(const std::string& value);
  } templates[] = {
      {"size in brackets",
       [](const std::string& v) {
         return tr("{} ({}) will be removed from the archive. The archive is written again without them: this cannot "
                   "be undone.",
                   "3", v);
       }},
      {"name in quotes", [](const std::string& v) { return tr("Delete “{}”?", v); }},
      {"destination", [](const std::string& v) { return tr("{} files extracted to {}", 12, v); }},
  };
  for (const Template& t : templates) {
    for (const std::string value : values) {
      SCOPED_TRACE(testing::Message() << t.label << ": " << value);
      const std::string text = t.fill(value);
      ASSERT_TRUE(is_right_to_left_text(text));
      const ShapedRun line = shape_text_run(text, 0, 20);
      for (const ShapedGlyph& glyph : line.glyphs) EXPECT_NE(glyph.glyph, 0) << "face " << int(glyph.face);
      EXPECT_TRUE(contains_glyph_sequence(line.glyphs, shape_text_run(value, 0, 20).glyphs));
    }
  }
}

// Every template of every catalogue that takes a value sets a name holding
// Cyrillic, Han and Arabic apart: the name reads in its own order, and the
// line keeps the interface's direction (right to left only in Arabic).
TEST(TextShaping, EveryTemplateKeepsAContentValueInItsOwnOrder) {
  LanguageGuard guard;
  const std::string name = "Пакет 包 حزمة";
  const std::string isolated = "\u2068" + name + "\u2069";
  const std::u32string name_order = visual_order(isolated);
  ASSERT_EQ(name_order, U"Пакет 包 ةمزح");
  std::size_t templates = 0;
  for (LanguageIndex language = 0; language < 10; ++language) {
    CURRENT_LANGUAGE = language;
    for (const TranslationRow& row : translation_table(1)) {
      const std::string_view templ = translate(row.english);
      std::size_t slots = 0;
      for (std::size_t at = templ.find("{}"); at != std::string_view::npos; at = templ.find("{}", at + 2)) ++slots;
      if (slots == 0) continue;
      ++templates;
      SCOPED_TRACE(testing::Message() << language_code(language) << ": " << templ);
      const std::string line = fill_translation(templ, std::vector<std::string>(slots, name));
      std::size_t kept = 0;
      for (std::size_t at = line.find(isolated); at != std::string::npos; at = line.find(isolated, at + 1)) ++kept;
      EXPECT_EQ(kept, slots);
      EXPECT_EQ(is_right_to_left_line(line), language == 4 && is_right_to_left_text(templ));
      EXPECT_NE(visual_order(line).find(name_order), std::u32string::npos);
    }
  }
  EXPECT_GT(templates, 300u);
}

// In a right-to-left sentence a file-name extension (".exe", ".qob") stands
// in its own isolate, or its full stop is set on the far side of the word;
// each such row then shows the extension whole.
TEST(TextShaping, ExtensionsInRightToLeftRowsKeepTheirFullStop) {
  const auto latin = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  std::size_t seen = 0;
  for (const TranslationRow& row : translation_table(4)) {
    const std::string_view t = row.translated;
    for (std::size_t at = t.find('.'); at != std::string_view::npos; at = t.find('.', at + 1)) {
      const bool word_start = at == 0 || !(latin(t[at - 1]) || (t[at - 1] >= '0' && t[at - 1] <= '9'));
      if (!word_start || at + 1 >= t.size() || !latin(t[at + 1])) continue;
      std::size_t end = at + 1;
      while (end < t.size() && latin(t[end])) ++end;
      const std::string_view extension = t.substr(at, end - at);
      ++seen;
      EXPECT_TRUE(t.substr(0, at).ends_with("\u2068") && t.substr(end).starts_with("\u2069"))
          << row.english << ": " << extension << " is not isolated";
      const std::u32string shown = visual_order(std::string(t));
      const std::u32string whole(extension.begin(), extension.end());
      EXPECT_NE(shown.find(whole), std::u32string::npos) << row.english << ": " << extension;
    }
  }
  EXPECT_GE(seen, 9u);
}

TEST(TextShaping, ArabicQuestionMarkAfterALatinNameHasItsGlyph) {
  LanguageGuard guard;
  CURRENT_LANGUAGE = 4;
  const ShapedRun line = shape_text_run(tr("Delete “{}”?", "report.pdf"), 3, 19);
  const std::uint32_t question = face_glyph_for(9, U'؟');
  ASSERT_NE(question, 0u);
  // Right to left: the question mark ends the sentence at the left.
  ASSERT_FALSE(line.glyphs.empty());
  EXPECT_EQ(line.glyphs.front().face, 9);
  EXPECT_EQ(line.glyphs.front().glyph, question);
  for (const ShapedGlyph& glyph : line.glyphs) EXPECT_NE(glyph.glyph, 0) << "face " << int(glyph.face);
}

// Every text of the ten catalogues, and the symbols the windows set beside
// them, is drawn with real glyphs: shaped texts through the face choice,
// plain texts through the window families (the kind's Latin face, then the
// symbol face).
TEST(EmbeddedFaces, EveryCatalogueTextHasItsGlyphs) {
  LanguageGuard guard;
  std::set<std::string> failures;
  const auto check = [&failures](LanguageIndex language, std::string_view text) {
    const std::u32string chars = utf32(text);
    if (std::any_of(chars.begin(), chars.end(), needs_shaping)) {
      for (FontKind kind = 0; kind < 2; ++kind)
        for (const ShapedGlyph& glyph : shape_text_run(text, kind, 16).glyphs)
          if (glyph.glyph == 0) failures.insert(fmt::format("{}: {} (face {})", language_code(language), text, glyph.face));
      return;
    }
    for (char32_t c : chars) {
      if (c < 0x20) continue;
      for (FontKind kind = 0; kind < 4; ++kind)
        if (face_glyph_for(kind, c) == 0 && face_glyph_for(kSymbolFace, c) == 0)
          failures.insert(fmt::format("{}: U+{:04X} in {}", language_code(language), static_cast<unsigned>(c), text));
    }
  };
  const char* decorated[] = {"▣ {}", "✓ {}", "{} \u2192 {}", "{}  \u00B7  {}", "{}\u2026"};
  for (LanguageIndex language = 0; language < 10; ++language) {
    CURRENT_LANGUAGE = language;
    const std::span<const TranslationRow> rows = translation_table(language);
    // English has no table of its own: its texts are the keys of any other.
    for (const TranslationRow& row : language == 0 ? translation_table(1) : rows)
      check(language, language == 0 ? row.english : row.translated);
    for (const char* pattern : decorated) check(language, fill_translation(pattern, {std::string(tr("Cover")), "7"}));
  }
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// The characters the programs set in themselves are drawn with real glyphs
// in every language: before, after and between the language's words, inside
// an isolated value and alone, in every kind, so whichever face the words
// around them pull them into has them or hands them on; the isolates and
// marks around them draw nothing (no box either).
TEST(EmbeddedFaces, EveryCharacterTheProgramsSetInHasItsGlyphInEveryLanguage) {
  using testing_support::kInsertedCharacters;
  LanguageGuard guard;
  std::set<std::string> failures;
  for (LanguageIndex language = 0; language < 10; ++language) {
    CURRENT_LANGUAGE = language;
    const std::string word = tr("Cover");
    for (const auto& inserted : kInsertedCharacters) {
      std::string c;
      append_utf8(c, inserted.c);
      const std::string texts[] = {word + c, c + word, word + " " + c + " " + word, c,
                                   "\u2068" + word + c + "\u2069 " + word, "\u200F" + c + word + "\u200E",
                                   tr("{} extracted to {}", "caf" + c + ".qob", word)};
      for (const std::string& text : texts)
        for (FontKind kind = 0; kind < 4; ++kind) {
          for (const ShapedGlyph& glyph : shape_text_run(text, kind, 16).glyphs)
            if (glyph.glyph == 0)
              failures.insert(fmt::format("{}: U+{:04X} ({}) kind {} in \"{}\" (face {})", language_code(language),
                                          static_cast<unsigned>(inserted.c), inserted.where, kind, text, glyph.face));
        }
    }
  }
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  // Bytes that are not UTF-8 show the replacement character's own glyph, in
  // the weight of the label.
  const ShapedRun light = shape_text_run("caf\xff.txt", 0, 64), medium = shape_text_run("caf\xff.txt", 1, 64);
  ASSERT_EQ(light.glyphs.size(), 8u);
  EXPECT_EQ(light.glyphs[3].face, kReplacementFace);
  EXPECT_EQ(medium.glyphs[3].face, kReplacementFace + 1);
  EXPECT_NE(light.glyphs[3].glyph, 0);
}

TEST(TextShaping, IndicConjunctsFormLigatures) {
  // "द्द" (da, virama, da) becomes fewer glyphs than characters; so does
  // Bengali "ক্ষ".
  struct Case {
    std::string text;
    int face;
    std::size_t characters;
  } cases[] = {{"द्द", 4, 3}, {"ক্ষ", 6, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShapedRun run = shape_text_run(c.text, 0, 20);
    EXPECT_LT(run.glyphs.size(), c.characters);
    for (const ShapedGlyph& glyph : run.glyphs) EXPECT_EQ(glyph.face, c.face);
  }
}

TEST(TextShaping, LineFeedKeepsEverythingOnOneLine) {
  for (const std::string text : {"ab\ncd", "مع\nبك", "a\r\nb\u2029c"}) {
    SCOPED_TRACE(text);
    ShapedRun joined = shape_text_run(text, 0, 20);
    std::string flat;
    for (char ch : text)
      if (ch != '\n' && ch != '\r') flat += ch;
    // The paragraphs follow each other on one line, and the breaks draw
    // nothing (no missing-glyph box).
    for (const ShapedGlyph& glyph : joined.glyphs) {
      EXPECT_EQ(glyph.y, 0);
      EXPECT_NE(glyph.glyph, 0);
    }
    EXPECT_GT(joined.glyphs.back().x, joined.glyphs.front().x);
    if (text[0] == 'a') {
      EXPECT_NEAR(joined.width, shape_text_run(flat, 0, 20).width, 0.5f);
    }
  }
}

TEST(TextShaping, BytesThatAreNotUtf8AreShownAsReplacementCharacters) {
  ShapedRun broken = shape_text_run("\xff\xfe abc \xd9", 1, 16);
  ShapedRun shown = shape_text_run("\uFFFD\uFFFD abc \uFFFD", 1, 16);
  ASSERT_EQ(broken.glyphs.size(), shown.glyphs.size());
  for (std::size_t i = 0; i < broken.glyphs.size(); ++i) {
    EXPECT_EQ(broken.glyphs[i].glyph, shown.glyphs[i].glyph);
    EXPECT_EQ(broken.glyphs[i].x, shown.glyphs[i].x);
  }
}

TEST(TextShaping, FamiliesMapToKinds) {
  EXPECT_EQ(font_kind_for_family("ui"), 1);
  EXPECT_EQ(font_kind_for_family("display-light"), 2);
  EXPECT_EQ(font_kind_for_family("display"), 3);
  EXPECT_EQ(font_kind_for_family("ui-light"), 0);
  EXPECT_EQ(font_kind_for_family(""), 0);
}

}  // namespace
}  // namespace quobra
