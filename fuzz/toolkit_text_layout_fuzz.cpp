// Outside text (file names, archive comments) laid out as lines and wrapped
// paragraphs at sizes and widths taken from the input, then rasterised into
// the glyph atlas: sizes stay finite and placed glyphs stay inside the atlas.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "toolkit/font_set.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/system_fonts_for_tests.h"
#include "util/utf8_check.h"

namespace {

quobra::toolkit::FontSet& fonts() {
  static quobra::toolkit::FontSet* set = [] {
    auto* f = new quobra::toolkit::FontSet();
    if (!quobra::toolkit::load_system_fonts_for_tests(*f)) std::abort();
    return f;
  }();
  return *set;
}

float take_float(std::string_view& in) {
  float v = 0;
  if (in.size() >= sizeof v) {
    std::memcpy(&v, in.data(), sizeof v);
    in.remove_prefix(sizeof v);
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const float font_size = take_float(in);
  const float spacing = take_float(in);
  const float wrap = take_float(in);
  const float ppp = in.empty() ? 1.0f : 0.5f + static_cast<float>(static_cast<unsigned char>(in[0]) % 8) * 0.5f;
  const char* families[] = {"ui", "ui-light", "display", "display-light", "nothing"};
  const char* family = families[in.empty() ? 0 : static_cast<unsigned char>(in[0]) % 5];
  // Sizes from bytes may be huge or NaN; labels are drawn at 7 to 84 points,
  // so the fuzzer keeps to a range that still reaches past both ends.
  const float bounded = std::isfinite(font_size) ? std::fmod(std::fabs(font_size), 120.0f) : font_size;
  auto line = fonts().layout_line(in, {family, bounded}, ppp, std::isfinite(spacing) ? std::fmod(spacing, 20.0f) : spacing);
  auto paragraph = fonts().layout_paragraph(in, {family, bounded}, ppp,
                                            {std::isfinite(wrap) ? std::fmod(wrap, 2000.0f) : wrap, (size & 1) != 0});
  for (const auto* l : {line.get(), paragraph.get()}) {
    if (!std::isfinite(l->size.x) || !std::isfinite(l->size.y) || l->size.x < 0 || l->size.y < 0) std::abort();
    if (!quobra::is_valid_utf8(l->text)) std::abort();
  }
  quobra::toolkit::GlyphAtlas atlas(256, 2);
  std::size_t n = 0;
  for (const auto& g : line->glyphs) {
    if (++n > 64) break;
    auto a = atlas.glyph(fonts(), g.face, g.glyph, line->pixel_size);
    if (a.width && (a.page >= atlas.pages().size() || a.x + a.width > 256 || a.y + a.height > 256)) std::abort();
  }
  return 0;
}
