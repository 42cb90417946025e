// Arbitrary bytes as a label: shaped over the embedded faces and rendered into
// a coverage picture. The first byte picks the face family, the second the
// size; the rest is the text, valid UTF-8 or not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "textshape/shaped_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto kind = static_cast<quobra::FontKind>(data[0] & 3);
  const float pixel_size = 4.0f + static_cast<float>(data[1] % 61);
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  quobra::ShapedRun run = quobra::shape_text_run(text, kind, pixel_size);
  for (const quobra::ShapedGlyph& glyph : run.glyphs)
    if (glyph.face > 9) std::abort();
  if (!(run.width >= 0) || !(run.ascent > 0) || !(run.descent > 0)) std::abort();
  quobra::CoveragePicture picture = quobra::render_coverage_picture(run, pixel_size);
  if (picture.values.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
    std::abort();
  return 0;
}
