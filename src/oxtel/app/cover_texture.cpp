#include "oxtel/app/cover_texture.h"

#include <filesystem>

#include "oxtel/app/archive_probe.h"
#include "picture/texture_picture.h"

namespace quobra {

namespace {

bool same_path(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).compare(std::filesystem::path(b)) == 0;
}

}  // namespace

std::optional<toolkit::RgbaImage> decode_cover_picture(const std::vector<std::uint8_t>& bytes,
                                                       std::uint32_t max_side) {
  // JPEG and PNG only, the pixel limit checked before anything is allocated.
  auto picture = decode_texture_picture(bytes, max_side);
  if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
  return toolkit::RgbaImage{picture->width, picture->height, std::move(picture->pixels)};
}

toolkit::TextureHandle load_cover_texture(CoverCache& cache, toolkit::ToolkitContext& ctx, const std::string& path) {
  if (cache.path && same_path(*cache.path, path)) return cache.texture;
  cache.texture.reset();
  cache.path = path;
  ++cache.reads;
  if (auto bytes = read_cover_bytes(path))
    if (auto image = decode_cover_picture(*bytes, ctx.max_texture_size())) cache.texture = ctx.upload_rgba_texture("oxtel-cover", *image);
  return cache.texture;
}

}  // namespace quobra
