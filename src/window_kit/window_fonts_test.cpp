#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <fmt/format.h>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "textshape/inserted_characters_for_tests.h"
#include "toolkit/recording_toolkit.h"
#include "util/temp_dir_for_tests.h"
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
        for (const std::string& text : texts) {
          const auto layout = ctx.layout_line(text, {family, 13}, 0);
          for (const auto& glyph : layout->glyphs)
            if (glyph.glyph == 0)
              failures.insert(fmt::format("{} {}: U+{:04X} ({}) in \"{}\"", language_code(language), family,
                                          static_cast<unsigned>(inserted.c), inserted.where, text));
        }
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

TEST(WindowFonts, SystemFontsOfAThousandBytesOrLessAreSkipped) {
  testing::TempDir tmp;
  std::filesystem::create_directories(tmp / "fonts");
  testing::write_file(tmp / "fonts/Small.ttf", std::string(1000, 'a'));
  testing::write_file(tmp / "fonts/Big.ttc", std::string(1001, 'b'));
  const auto fonts =
      load_system_fonts({{tmp / "fonts/Small.ttf"}, {tmp / "fonts/missing.ttf"}, {tmp / "fonts/Big.ttc", 2}, {tmp / "fonts"}});
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts[0].name, "sys-Big.ttc");
  EXPECT_EQ(fonts[0].face_index, 2);
  EXPECT_EQ(std::filesystem::file_size(fonts[0].file), 1001u);
}

// Both windows take the system fonts behind the built-in faces by one rule:
// a name in a script no built-in face holds (Hebrew, Armenian) is drawn from
// them in every family, while Greek stays with the window's own face.
TEST(WindowFonts, SystemFontsDrawWhatTheBuiltInFacesLackInEveryFamily) {
  const std::vector<SystemFont> system = find_system_fonts();
  bool dejavu = false;
  for (const SystemFont& font : system) dejavu |= font.name == "sys-DejaVuSans.ttf";
  if (!dejavu) GTEST_SKIP() << "DejaVu Sans (fonts-dejavu-core) is not installed";
  toolkit::RecordingContext bare, ctx;
  ASSERT_TRUE(install_window_fonts(bare.font_set()));
  const auto installed = install_window_fonts(ctx.font_set(), system);
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->system_faces.front(), "sys-DejaVuSans.ttf");
  for (const char* family : kFamilies) {
    SCOPED_TRACE(family);
    const auto latin = ctx.layout_line("a", {family, 13}, 0);
    const auto replacement = bare.layout_line("\uFFFD", {family, 13}, 0)->glyphs.at(0);
    for (const std::string name :
         {"\u05E9\u05DC\u05D5\u05DD.txt", "\u0532\u0561\u0580\u0565.txt", "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35.txt"}) {
      // The letters come from a system face; without the system fonts they
      // are replacement characters.
      std::size_t from_system = 0, replaced = 0;
      const auto shown = ctx.layout_line(name, {family, 13}, 0), without = bare.layout_line(name, {family, 13}, 0);
      auto is_replacement = [&](const auto& glyph) {
        return glyph.face == replacement.face && glyph.glyph == replacement.glyph;
      };
      for (const auto& glyph : shown->glyphs) {
        EXPECT_NE(glyph.glyph, 0u) << name;
        EXPECT_FALSE(is_replacement(glyph)) << name;
        from_system += glyph.face != latin->glyphs[0].face;
      }
      for (const auto& glyph : without->glyphs) replaced += is_replacement(glyph);
      EXPECT_GE(from_system, 4u) << name;
      EXPECT_GE(replaced, 3u) << name;
    }
    const auto greek = ctx.layout_line("\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", {family, 13}, 0);
    for (const auto& glyph : greek->glyphs) EXPECT_EQ(glyph.face, latin->glyphs[0].face);
  }
}

}  // namespace
}  // namespace quobra
