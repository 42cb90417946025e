#include <gtest/gtest.h>

#include <string>

#include "toolkit/recording_toolkit.h"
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

}  // namespace
}  // namespace quobra
