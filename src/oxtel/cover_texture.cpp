/*
 * Turns the cover picture at a path into a texture, holding one cover at a time in a cache the
 * caller owns. A new path is read, checked by its leading bytes, decoded, widened to RGBA and
 * uploaded; a failure at any step leaves the texture reset.
 */
#include "oxtel/cover_texture.h"

#include <algorithm>
#include <filesystem>

#include "archive/picture_decoders.h"
#include "oxtel/archive_probe.h"

namespace quobra {

namespace {

bool is_jpeg(const std::vector<std::uint8_t>& b) {
  return b.size() > 2 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

bool is_png(const std::vector<std::uint8_t>& b) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return b.size() > 7 && std::equal(std::begin(kSignature), std::end(kSignature), b.begin());
}

bool same_path(const std::string& a, const std::string& b) {
  // Compares element by element without touching the disk: "a//b" equals "a/b", but "./a" differs
  // from "a".
  return std::filesystem::path(a).compare(std::filesystem::path(b)) == 0;
}

}  // namespace

std::optional<toolkit::RgbaImage> decode_cover_picture(const std::vector<std::uint8_t>& bytes) {
  if (!is_jpeg(bytes) && !is_png(bytes)) return std::nullopt;
  PictureResult decoded = is_jpeg(bytes) ? decode_jpeg(bytes) : decode_png(bytes);
  if (!decoded || decoded->width == 0 || decoded->height == 0) return std::nullopt;
  // The decoders give opaque pictures, which premultiplying leaves as they are.
  toolkit::RgbaImage image{decoded->width, decoded->height, {}};
  const std::size_t pixels = std::size_t{decoded->width} * decoded->height;
  image.pixels.resize(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Three bytes become four: pixel 2 moves from bytes 6-8 to 8-10, with its alpha at 11.
    std::copy_n(&decoded->pixels[i * 3], 3, &image.pixels[i * 4]);
    image.pixels[i * 4 + 3] = 255;
  }
  return image;
}

toolkit::TextureHandle load_cover_texture(CoverCache& cache, toolkit::ToolkitContext& ctx, const std::string& path) {
  if (cache.path && same_path(*cache.path, path)) return cache.texture;
  cache.texture.reset();
  // Recorded before reading, so a path that fails is not read again on the next call.
  cache.path = path;
  ++cache.reads;
  if (auto bytes = read_cover_bytes(path))
    if (auto image = decode_cover_picture(*bytes)) cache.texture = ctx.upload_rgba_texture("oxtel-cover", *image);
  return cache.texture;
}

}  // namespace quobra
