// Pictures a window draws, on arbitrary bytes: decoded, premultiplied and
// scaled to a small texture limit; what comes out must be a well-formed
// premultiplied picture within the limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picture/texture_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kLimit = 61;
  auto picture = quobra::decode_texture_picture(std::span(data, size), kLimit);
  if (!picture) return 0;
  if (picture->width == 0 || picture->height == 0 || picture->width > kLimit || picture->height > kLimit) std::abort();
  if (picture->pixels.size() != std::size_t{picture->width} * picture->height * 4) std::abort();
  for (std::size_t i = 0; i < picture->pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (picture->pixels[i + c] > picture->pixels[i + 3]) std::abort();
  return 0;
}
