/*
 * Recognises a picture by its leading bytes and hands it to the decoder of that format, and holds
 * the size check and the allocation that decoders share. A result is either a whole picture or an
 * error text.
 */
#include "picture/picture_decoders.h"

#include <cstring>

#include <fmt/format.h>

#include "picture/bmp_reader.h"

namespace quobra {

std::expected<void, std::string> check_picture_size(std::uint64_t width, std::uint64_t height) {
  // Dividing avoids a product that could wrap around. For height 8192 the limit is 67108864 / 8192
  // = 8192, so width 8192 passes and 8193 is refused. A zero side passes.
  if (width > 0 && height > 0 && (width > kMaxPicturePixels / height))
    return std::unexpected(fmt::format("{} × {} pixels is more than this program reads (at most {} megapixels)",
                                       width, height, kMaxPicturePixels / 1048576));
  return {};
}

PictureResult allocate_picture(std::uint64_t width, std::uint64_t height) {
  if (auto ok = check_picture_size(width, height); !ok) return std::unexpected(ok.error());
  RgbPicture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.pixels.assign(static_cast<std::size_t>(width * height * 3), 0);
  return picture;
}

PictureResult decode_picture(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
  // The length is compared first, so a file shorter than the signature simply does not match.
  auto starts = [&](std::size_t at, std::string_view magic) {
    return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
  };
  if (starts(0, "\x89PNG\r\n\x1A\n")) return decode_png(bytes, stop);
  if (starts(0, "\xFF\xD8\xFF")) return decode_jpeg(bytes, stop);
  if (starts(0, "RIFF") && starts(8, "WEBP")) return decode_webp(bytes, stop);
  if (starts(0, "GIF87a") || starts(0, "GIF89a")) return decode_gif(bytes, stop);
  if (starts(0, "BM")) return decode_bmp(bytes, stop);
  return std::unexpected(std::string("not a PNG, JPEG, WebP, BMP or GIF picture"));
}

}  // namespace quobra
