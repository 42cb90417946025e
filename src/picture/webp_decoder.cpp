// WebP through libwebp (lossy and lossless, still pictures only); alpha is
// dropped as stored.
#include <webp/decode.h>

#include <fmt/format.h>

#include "picture/picture_decoders.h"

namespace quobra {

PictureResult decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(fmt::format("the WebP data is damaged (status {})", static_cast<int>(status)));
  if (features.has_animation) return std::unexpected(std::string("animated WebP pictures are not supported"));
  auto picture = allocate_picture(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));
  if (!picture) return picture;
  if (picture->pixels.empty()) return picture;
  if (!WebPDecodeRGBInto(bytes.data(), bytes.size(), picture->pixels.data(), picture->pixels.size(),
                         static_cast<int>(picture->width * 3)))
    return std::unexpected(std::string("the WebP data is damaged or truncated"));
  return picture;
}

}  // namespace quobra
