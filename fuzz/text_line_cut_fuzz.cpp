// Arbitrary bytes as a name cut to a width, the layout over the embedded
// faces its measure: the result is the name whole when it fits, else a head
// of it ending where a cut may fall, then the ellipsis and the marks that
// close what the head opened; it fits unless it is the ellipsis alone (which
// may be the whole name when the name is one ellipsis). A cut after a whole
// word, when one fits, is such a head too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "textshape/text_line_cut.h"
#include "textshape/text_line_layout.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const float max_width = static_cast<float>(data[0]) * 2;
  const quobra::LineFaces& faces = quobra::embedded_line_faces(data[1] & 3);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  auto measure = [&](std::string_view t) { return quobra::lay_out_line(t, faces, 12).width; };
  const std::string shown = quobra::cut_line_to_width(text, max_width, measure);
  // A cut at a word is a cut where a cut may fall, and it fits.
  if (const auto words = quobra::cut_line_at_word_to_width(text, max_width, measure)) {
    const std::vector<std::size_t> cuts = quobra::line_cut_offsets(text);
    check(std::any_of(cuts.begin() + 1, cuts.end(),
                      [&](std::size_t c) { return *words == quobra::line_cut_at(text, c); }));
    check(measure(*words) <= max_width);
  }
  if (!(measure(text) > max_width)) {
    check(shown == text);
    return 0;
  }
  const std::vector<std::size_t> cuts = quobra::line_cut_offsets(text);
  check(!cuts.empty() && cuts.front() == 0 && std::is_sorted(cuts.begin(), cuts.end()));
  const auto at = std::find_if(cuts.rbegin(), cuts.rend(), [&](std::size_t c) {
    return shown == quobra::line_cut_at(text, c);
  });
  check(at != cuts.rend());
  check(shown.starts_with(text.substr(0, *at)));
  check(measure(shown) <= max_width || *at == 0);
  return 0;
}
