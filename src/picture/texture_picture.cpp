/*
 * Bytes go through one path: the signature picks the decoder, JPEG output is widened to four
 * channels, alpha is multiplied in, and only then is the picture scaled. That order matters,
 * because filtering straight colour would let whatever is stored under transparent pixels bleed
 * into their neighbours. Scaling in turn relies on premultiplied input, since it ends by holding
 * each colour to its alpha. No state is kept between calls.
 */
#include "picture/texture_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "picture/lanczos_resampler.h"

namespace quobra {
namespace {

// The length is compared first, so empty or short input never makes memcmp read past its end.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

constexpr std::string_view kJpegMagic{"\xFF\xD8\xFF", 3};
constexpr std::string_view kPngMagic{"\x89PNG\r\n\x1A\n", 8};

// Pixel p moves from byte 3p to byte 4p, and the fourth byte becomes 255, which premultiply_alpha
// later skips.
RgbaPicture rgba_from_rgb(RgbPicture rgb) {
  RgbaPicture out;
  out.width = rgb.width;
  out.height = rgb.height;
  out.pixels.resize(std::size_t{rgb.width} * rgb.height * 4);
  for (std::size_t p = 0, n = std::size_t{rgb.width} * rgb.height; p < n; ++p) {
    std::memcpy(&out.pixels[p * 4], &rgb.pixels[p * 3], 3);
    out.pixels[p * 4 + 3] = 255;
  }
  return out;
}

}  // namespace

bool has_texture_picture_signature(std::span<const std::uint8_t> bytes) {
  return starts_with(bytes, kJpegMagic) || starts_with(bytes, kPngMagic);
}

void premultiply_alpha(RgbaPicture& picture) {
  // Adding 127 before dividing by 255 rounds to nearest: 200 at alpha 128 gives (25600 + 127) /
  // 255 = 100. The result cannot exceed alpha, as 255 gives back alpha itself.
  for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
    const unsigned a = picture.pixels[i + 3];
    if (a == 255) continue;
    for (std::size_t c = 0; c < 3; ++c)
      picture.pixels[i + c] = static_cast<std::uint8_t>((picture.pixels[i + c] * a + 127) / 255);
  }
}

RgbaPicture fit_picture_within(RgbaPicture picture, std::uint32_t max_side) {
  // A limit of 0 would make the scale 0 and hand std::clamp an upper bound below its lower one.
  max_side = std::max<std::uint32_t>(max_side, 1);
  const std::uint32_t longer = std::max(picture.width, picture.height);
  if (longer <= max_side || picture.width == 0 || picture.height == 0) return picture;
  const double scale = static_cast<double>(max_side) / longer;
  // For 300 x 100 and a limit of 64, 100 * 64 / 300 = 21.3 gives 21. With a limit of 1 the same
  // side rounds to 0 and is raised to 1.
  auto side = [&](std::uint32_t v) {
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v * scale)), 1, max_side);
  };
  const std::uint32_t w = side(picture.width), h = side(picture.height);
  RgbaPicture small = resample_lanczos3_window(picture, ResampleWindow{w, h, 0, 0, w, h});
  for (std::size_t i = 0; i + 3 < small.pixels.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) small.pixels[i + c] = std::min(small.pixels[i + c], small.pixels[i + 3]);
  return small;
}

std::expected<RgbaPicture, std::string> decode_texture_picture(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t max_side) {
  RgbaPicture picture;
  if (starts_with(bytes, kJpegMagic)) {
    auto rgb = decode_jpeg(bytes);
    if (!rgb) return std::unexpected(rgb.error());
    picture = rgba_from_rgb(std::move(*rgb));
  } else if (starts_with(bytes, kPngMagic)) {
    auto rgba = decode_png_rgba(bytes);
    if (!rgba) return std::unexpected(rgba.error());
    picture = std::move(*rgba);
  } else {
    return std::unexpected(std::string("only JPEG and PNG pictures are shown"));
  }
  // fit_picture_within passes an empty picture through unchanged, so it has to be refused here.
  if (picture.width == 0 || picture.height == 0) return std::unexpected(std::string("the picture is empty"));
  premultiply_alpha(picture);
  return fit_picture_within(std::move(picture), max_side);
}

}  // namespace quobra
