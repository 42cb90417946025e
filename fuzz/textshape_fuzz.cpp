// Arbitrary bytes as a label: shaped over the embedded faces and rendered into
// a coverage picture. The first byte picks the face family, the second the
// size; the rest is the text, valid UTF-8 or not. The same bytes as a
// statement are cut into paragraphs and line starts, which must lie inside it,
// and each paragraph into the pieces a long row is laid out in, which must
// follow one another within their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "textshape/font_faces.h"
#include "textshape/shaped_picture.h"
#include "textshape/text_paragraphs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto kind = static_cast<quobra::FontKind>(data[0] & 3);
  const float pixel_size = 4.0f + static_cast<float>(data[1] % 61);
  std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::size_t paragraph_bytes = 0;
  for (std::string_view paragraph : quobra::split_paragraphs(text)) {
    paragraph_bytes += paragraph.size();
    (void)quobra::first_strong_direction(paragraph);
    std::size_t previous = 0;
    for (std::size_t start : quobra::line_start_offsets(paragraph)) {
      if (start <= previous || start >= paragraph.size()) std::abort();
      previous = start;
    }
    const std::size_t min_bytes = 4 + data[1] % 16, max_bytes = min_bytes + data[0] % 64;
    const auto direction = (data[0] & 4) ? quobra::TextDirection::RightToLeft : quobra::TextDirection::LeftToRight;
    for (std::size_t from = 0; from < paragraph.size();) {
      const std::size_t end = quobra::paragraph_piece_end(paragraph, from, direction, min_bytes, max_bytes);
      if (end <= from || end > paragraph.size() || end - from > max_bytes) std::abort();
      from = end;
    }
  }
  if (paragraph_bytes > text.size()) std::abort();
  quobra::ShapedRun run = quobra::shape_text_run(text, kind, pixel_size);
  for (const quobra::ShapedGlyph& glyph : run.glyphs)
    if (glyph.face >= quobra::kShapingFaceCount) std::abort();
  if (!(run.width >= 0) || !(run.ascent > 0) || !(run.descent > 0)) std::abort();
  quobra::CoveragePicture picture = quobra::render_coverage_picture(run, pixel_size);
  if (picture.values.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
    std::abort();
  return 0;
}
