// Decodes arbitrary image-predictor payloads under parameters taken from the
// input, after the reader's own checks, and checks encode(decode(x)) == x.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/filter_params.h"
#include "media/med_reader.h"
#include "media/med_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < quobra::kImageParamsSize) return 0;
  quobra::FilterHeader header{quobra::kFilterKindImage, quobra::kMethodMed,
                              std::vector<std::uint8_t>(data, data + quobra::kImageParamsSize)};
  const std::span<const std::uint8_t> rest(data + quobra::kImageParamsSize, size - quobra::kImageParamsSize);
  // The entry's size bounds the payload, as it does in an archive.
  auto params = quobra::parse_filter_params(header, rest.size());
  if (!params) return 0;
  auto image = std::get<quobra::ImageFilterParams>(*params);
  const auto payload = rest.subspan(image.data_offset, image.payload_size());
  const auto pixels = quobra::decode_med_image(payload, image);
  if (pixels.size() != payload.size()) __builtin_trap();
  const auto again = quobra::encode_med_image(pixels, image);
  if (!std::equal(again.begin(), again.end(), payload.begin())) __builtin_trap();
  return 0;
}
