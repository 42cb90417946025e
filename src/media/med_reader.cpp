/*
 * Rebuilds pixel rows by undoing the prediction plane by plane, adding green back, then
 * interleaving the planes and restoring each row's padding. These steps run in the reverse order
 * of encode_med_image.
 */
#include "media/med_reader.h"

#include "media/med_format.h"

namespace quobra {

std::vector<std::uint8_t> decode_med_image(std::span<const std::uint8_t> payload, const ImageFilterParams& params) {
  const std::size_t w = params.width, h = params.height, s = params.row_stride;
  const std::size_t c = params.bytes_per_pixel();
  const std::size_t plane_size = w * h;
  const std::size_t pad = s - w * c;
  std::vector<std::uint8_t> planes(plane_size * c);
  for (std::size_t l = 0; l < c; ++l) {
    std::uint8_t* plane = planes.data() + l * plane_size;
    const std::uint8_t* in = payload.data() + l * plane_size;
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        // The prediction reads bytes already restored in this plane, so the scan must go left to
        // right, top to bottom. The sum wraps modulo 256: 250 + 10 gives 4.
        plane[y * w + x] = static_cast<std::uint8_t>(in[y * w + x] + med_prediction_at(plane, w, x, y));
      }
    }
  }
  // Plane 1 was stored without subtraction, so it can be added back directly; a fourth plane stays
  // as it is.
  if (c >= 3) {
    for (std::size_t i = 0; i < plane_size; ++i) {
      planes[i] = static_cast<std::uint8_t>(planes[i] + planes[plane_size + i]);
      planes[2 * plane_size + i] = static_cast<std::uint8_t>(planes[2 * plane_size + i] + planes[plane_size + i]);
    }
  }
  std::vector<std::uint8_t> out(h * s);
  const std::uint8_t* padding = payload.data() + c * plane_size;
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = out.data() + y * s;
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t l = 0; l < c; ++l) row[x * c + l] = planes[l * plane_size + y * w + x];
    }
    for (std::size_t i = 0; i < pad; ++i) row[w * c + i] = padding[y * pad + i];
  }
  return out;
}

}  // namespace quobra
