// Cover pictures on arbitrary bytes: every decoder (picked by the content),
// the size its header declares (which must be the decoded size), then a
// small window resampled and encoded, and the encoder's output read back at
// the same size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "picture/jpeg_codec.h"
#include "picture/lanczos_resampler.h"
#include "picture/picture_decoders.h"
#include "picture/picture_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto declared = quobra::declared_picture_size(std::span(data, size));
  auto picture = quobra::decode_picture(std::span(data, size));
  if (!picture) return 0;
  if (declared && (declared->width != picture->width || declared->height != picture->height)) std::abort();
  if (picture->width == 0 || picture->height == 0) return 0;
  if (picture->pixels.size() != std::size_t{picture->width} * picture->height * 3) std::abort();
  quobra::ResampleWindow window{std::uint64_t{picture->width} * 3 / 2 + 1, std::uint64_t{picture->height} / 2 + 1, 0, 0,
                                8, 1};
  window.width = static_cast<std::uint32_t>(std::min<std::uint64_t>(8, window.scaled_width));
  auto small = quobra::resample_lanczos3_window(*picture, window);
  auto jpeg = quobra::encode_baseline_jpeg(small, 90);
  if (!jpeg) std::abort();
  auto back = quobra::decode_jpeg(*jpeg);
  if (!back || back->width != small.width || back->height != small.height) std::abort();
  return 0;
}
