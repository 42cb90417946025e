// Skin files as the skins folder and the import dialog read them: any bytes
// give a skin or one of the reader's messages, and a skin's palette holds
// only real numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "skin/skin_file.h"
#include "skin/skin_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  auto value = quobra::skin::read_json(text, pos);
  if (value && pos > size) std::abort();
  auto skin = quobra::skin::parse_skin_json(text);
  if (skin) {
    const auto& p = skin->palette;
    if (!std::isfinite(p.radius_scale) || !(p.glow_strength >= 0 && p.glow_strength <= 1)) std::abort();
    if (!skin->user || skin->id.empty()) std::abort();
  } else if (skin.error().empty()) {
    std::abort();
  }
  return 0;
}
