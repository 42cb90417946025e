// Background texts of skin files: parsing never fails, and whatever layers
// come out paint a small picture with every pixel opaque.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "skin/background_raster.h"
#include "skin/css_background.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto layers = quobra::skin::parse_css_background(text);
  (void)quobra::skin::background_end_colors(text);
  for (const auto& layer : layers)
    if (const auto* g = std::get_if<quobra::skin::Gradient>(&layer); g && g->stops.empty()) std::abort();
  const auto picture = quobra::skin::rasterize_background(layers, {1, 2, 3, 255}, {12.5f, 9.0f, 13, 9, 1.0f});
  if (picture.size() != 13u * 9 * 4) std::abort();
  for (std::size_t i = 3; i < picture.size(); i += 4)
    if (picture[i] != 255) std::abort();
  return 0;
}
