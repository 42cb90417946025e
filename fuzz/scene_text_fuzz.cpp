// Any bytes as scene text and colour text: the dot font decodes UTF-8 of
// any shape, the colour parser reads anything; neither may read out of
// bounds, and every mask value stays in 0 ... 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "skin_scenes/bitmap_font.h"
#include "skin_scenes/scene_colour.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quobra::scenes;
  if (size < 2) return 0;
  const std::size_t w = 1 + data[0] % 64;
  const std::size_t h = 1 + data[1] % 32;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const CoverageMask mask = bitmap_text_mask(w, h, text, -0.05f, 0.1f, 0.08f);
  for (float v : mask.values()) {
    if (!(v >= 0.0f && v <= 1.0f)) std::abort();
  }
  const SceneColour c = parse_scene_colour(text);
  if (!(c.r >= 0.0f && c.r <= 1.0f && c.g >= 0.0f && c.g <= 1.0f && c.b >= 0.0f && c.b <= 1.0f)) std::abort();
  return 0;
}
