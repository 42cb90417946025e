// WebP through libwebp (lossy and lossless, still pictures only); alpha is
// dropped as stored.
#include <webp/decode.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "picture/picture_decoders.h"

namespace quobra {

namespace {

struct IncrementalCloser {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// libwebp has no hook inside its one-shot decoder, so a stoppable decode
// hands it the file a slice at a time and looks at the flag between slices.
constexpr std::size_t kWebpSlice = 16384;

bool decode_webp_in_slices(std::span<const std::uint8_t> bytes, RgbPicture& picture, const std::atomic<bool>& stop,
                           bool& stopped) {
  std::unique_ptr<WebPIDecoder, IncrementalCloser> decoder(
      WebPINewRGB(MODE_RGB, picture.pixels.data(), picture.pixels.size(), static_cast<int>(picture.width * 3)));
  if (!decoder) return false;
  for (std::size_t given = 0; given < bytes.size();) {
    if (stop.load(std::memory_order_relaxed)) {
      stopped = true;
      return false;
    }
    given = std::min(bytes.size(), given + kWebpSlice);
    const VP8StatusCode status = WebPIUpdate(decoder.get(), bytes.data(), given);
    if (status == VP8_STATUS_OK) return true;
    if (status != VP8_STATUS_SUSPENDED) return false;
  }
  return false;  // the file ended before the picture did
}

}  // namespace

PictureResult decode_webp(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
  WebPBitstreamFeatures features;
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(fmt::format("the WebP data is damaged (status {})", static_cast<int>(status)));
  if (features.has_animation) return std::unexpected(std::string("animated WebP pictures are not supported"));
  auto picture = allocate_picture(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height));
  if (!picture) return picture;
  if (picture->pixels.empty()) return picture;
  if (stop) {
    bool stopped = false;
    if (decode_webp_in_slices(bytes, *picture, *stop, stopped)) return picture;
    return std::unexpected(std::string(stopped ? kPictureStopped : "the WebP data is damaged or truncated"));
  }
  if (!WebPDecodeRGBInto(bytes.data(), bytes.size(), picture->pixels.data(), picture->pixels.size(),
                         static_cast<int>(picture->width * 3)))
    return std::unexpected(std::string("the WebP data is damaged or truncated"));
  return picture;
}

}  // namespace quobra
