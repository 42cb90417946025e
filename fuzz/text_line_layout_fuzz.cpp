// Arbitrary bytes as one line of a field or the viewer: laid out by the line
// routine over the embedded faces, in the direction the first byte picks or
// the text's own. The map must hold together: the clusters cover the bytes
// in order, every boundary's caret and every piece of a selection lies on
// the line, and a point anywhere maps to a boundary.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "textshape/text_line_layout.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::optional<quobra::TextDirection> direction;
  if (data[0] % 3 == 1) direction = quobra::TextDirection::LeftToRight;
  if (data[0] % 3 == 2) direction = quobra::TextDirection::RightToLeft;
  const float pixel_size = 4.0f + static_cast<float>(data[1] % 61);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const quobra::TextLine line =
      quobra::lay_out_line(text, quobra::embedded_line_faces(data[0] >> 2), pixel_size, {direction, 0});
  check(line.length == text.size());
  std::size_t at = 0;
  for (const quobra::LineCluster& c : line.clusters) {
    check(c.from == at && c.to > c.from);
    check(std::isfinite(c.left) && c.left <= c.right && c.left >= -0.01f && c.right <= line.width + 0.01f);
    at = c.to;
  }
  check(at == text.size());
  const float slack = 0.01f;
  for (std::size_t b = 0; b <= text.size(); b = line.next_boundary(b)) {
    check(line.is_boundary(b));
    const float x = line.caret_x(b);
    check(x >= -slack && x <= line.width + slack);
    check(line.previous_boundary(b) <= b);
    if (b == text.size()) break;
    check(line.next_boundary(b) > b);
  }
  for (float x : {-10.0f, 0.0f, line.width / 3, line.width / 2, line.width, line.width + 10})
    check(line.is_boundary(line.offset_at(x)));
  for (const auto& [left, right] : line.selection(0, text.size()))
    check(left <= right && left >= -slack && right <= line.width + slack);
  return 0;
}
