/*
 * Splits pixel rows into colour planes, subtracts green, replaces each byte by its prediction
 * error and appends the row padding. decode_med_image depends on this plane order and on the same
 * predictor.
 */
#include "media/med_writer.h"

#include "media/med_format.h"

namespace quobra {

std::vector<std::uint8_t> encode_med_image(std::span<const std::uint8_t> pixels, const ImageFilterParams& params) {
  const std::size_t w = params.width, h = params.height, s = params.row_stride;
  const std::size_t c = params.bytes_per_pixel();
  const std::size_t plane_size = w * h;
  const std::size_t pad = s - w * c;
  std::vector<std::uint8_t> planes(plane_size * c);
  std::vector<std::uint8_t> out;
  out.reserve(h * s);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels.data() + y * s;
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t l = 0; l < c; ++l) planes[l * plane_size + y * w + x] = row[x * c + l];
    }
  }
  if (c >= 3) {
    for (std::size_t i = 0; i < plane_size; ++i) {
      // Wraps modulo 256, which the reader's addition undoes: 10 - 20 is stored as 246.
      planes[i] = static_cast<std::uint8_t>(planes[i] - planes[plane_size + i]);
      planes[2 * plane_size + i] = static_cast<std::uint8_t>(planes[2 * plane_size + i] - planes[plane_size + i]);
    }
  }
  for (std::size_t l = 0; l < c; ++l) {
    const std::uint8_t* plane = planes.data() + l * plane_size;
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        // Predicts from the unmodified plane, not from the differences, because the reader has the
        // restored bytes at this point.
        out.push_back(static_cast<std::uint8_t>(plane[y * w + x] - med_prediction_at(plane, w, x, y)));
      }
    }
  }
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels.data() + y * s + w * c;
    // Padding is kept byte for byte, since nonzero padding must survive too.
    out.insert(out.end(), row, row + pad);
  }
  return out;
}

}  // namespace quobra
