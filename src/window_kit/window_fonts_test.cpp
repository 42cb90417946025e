#include <gtest/gtest.h>

#include <set>
#include <string>

#include <fmt/format.h>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "textshape/inserted_characters_for_tests.h"
#include "toolkit/recording_toolkit.h"
#include "util/utf8_check.h"
#include "window_kit/window_fonts.h"

namespace quobra {
namespace {

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

// Every character of the blocks the built-in Chinese face promises is drawn
// from it, with no system font behind it: a family of that face alone shows
// glyph 0 (its missing-glyph box) for any character it lacks.
TEST(WindowFonts, TheChineseFaceDrawsEveryCharacterOfItsBlocks) {
  toolkit::RecordingContext ctx;
  ASSERT_TRUE(install_window_fonts(ctx.font_set()));
  ctx.font_set().set_family("sc-alone", {"sc"});
  // The blocks as far as the source font reaches: the few characters Unicode
  // added at their ends in 2020 and 2021 (U+9FF0 on, U+4DB6 on) are not in
  // Debian 12's Noto Sans CJK.
  struct Block {
    char32_t first, last;
  } blocks[] = {{0x4E00, 0x9FEF}, {0x3400, 0x4DB5}, {0x3001, 0x303F}, {0xFF01, 0xFF5E}};
  for (const Block& block : blocks) {
    std::string text;
    for (char32_t c = block.first; c <= block.last; ++c) text += utf8(c);
    const auto layout = ctx.layout_line(text, {"sc-alone", 13}, 1);
    ASSERT_EQ(layout->glyphs.size(), block.last - block.first + 1);
    std::size_t missing = 0;
    for (const auto& glyph : layout->glyphs) missing += glyph.glyph == 0;
    EXPECT_EQ(missing, 0u) << "U+" << std::hex << static_cast<unsigned>(block.first);
  }
  // The families draw a name from it, beside Latin letters of their own face.
  const auto name = ctx.layout_line("春夏秋冬山 report.txt", {"ui-light", 13}, 1);
  ASSERT_EQ(name->glyphs.size(), 16u);
  EXPECT_EQ(name->glyphs[0].face, ctx.layout_line("春", {"sc-alone", 13}, 1)->glyphs[0].face);
  EXPECT_NE(name->glyphs[0].glyph, 0u);
  EXPECT_FALSE(ctx.font_set().rasterise(name->glyphs[0].face, name->glyphs[0].glyph, 20).coverage.empty());
}

constexpr const char* kFamilies[] = {"display-light", "display", "ui-light", "ui", "proportional", "monospace"};

// What the windows set into texts themselves is drawn by the built-in faces in
// every family and every language, with no system font behind them: the
// replacement character of a name that is not UTF-8 included, in the weight
// of the family.
TEST(WindowFonts, EveryCharacterTheProgramsSetInIsDrawnByTheBuiltInFaces) {
  testing_support::LanguageGuard guard;
  toolkit::RecordingContext ctx;
  ASSERT_TRUE(install_window_fonts(ctx.font_set()));
  ctx.font_set().wait_for_faces();
  std::set<std::string> failures;
  for (LanguageIndex language = 0; language < 10; ++language) {
    CURRENT_LANGUAGE = language;
    const std::string word = tr("Cover");
    for (const auto& inserted : testing_support::kInsertedCharacters) {
      std::string c;
      append_utf8(c, inserted.c);
      const std::string texts[] = {word + c, c + word, word + " " + c + " " + word,
                                   tr("{} extracted to {}", "caf" + c + ".qob", word)};
      for (const char* family : kFamilies)
        for (const std::string& text : texts)
          for (const auto& glyph : ctx.layout_line(text, {family, 13}, 0)->glyphs)
            if (glyph.glyph == 0)
              failures.insert(fmt::format("{} {}: U+{:04X} ({}) in \"{}\"", language_code(language), family,
                                          static_cast<unsigned>(inserted.c), inserted.where, text));
    }
  }
  for (const std::string& failure : failures) ADD_FAILURE() << failure;

  // The controls around an isolated value take no glyph, box or otherwise.
  for (char32_t control : testing_support::kInsertedControls) {
    std::string text = "a";
    append_utf8(text, control);
    text += "b";
    EXPECT_EQ(ctx.layout_line(text, {"ui", 13}, 0)->glyphs.size(), 2u) << std::hex << static_cast<unsigned>(control);
  }
  // A byte that is not UTF-8 is the replacement character's own glyph, from
  // the face of its weight, with an outline to draw.
  const auto light = ctx.layout_line("caf\xff.qob", {"ui-light", 13}, 0);
  const auto medium = ctx.layout_line("caf\xff.qob", {"ui", 13}, 0);
  ASSERT_EQ(light->glyphs.size(), 8u);
  ASSERT_EQ(medium->glyphs.size(), 8u);
  EXPECT_NE(light->glyphs[3].glyph, 0u);
  EXPECT_NE(light->glyphs[3].face, medium->glyphs[3].face);
  EXPECT_FALSE(ctx.font_set().rasterise(light->glyphs[3].face, light->glyphs[3].glyph, 20).coverage.empty());
}

}  // namespace
}  // namespace quobra
