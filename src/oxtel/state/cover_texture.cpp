/*
 * Turns a path into a drawable cover over several frames. The first load for a new path starts a
 * worker that reads and decodes; a later load finds it done, uploads the pixels and stores the
 * outcome for the frames after that. Callers therefore keep asking with the same path until the
 * status leaves Loading.
 */
#include "oxtel/state/cover_texture.h"

#include <filesystem>

#include "oxtel/state/archive_probe.h"
#include "picture/texture_picture.h"

namespace quobra {

namespace {

bool same_path(const std::string& a, const std::string& b) {
  // Paths compare by component, so "a//b" equals "a/b", while "a/./b" counts as another file.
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

CoverPicture CoverCache::load(toolkit::ToolkitContext& ctx, const std::string& path) {
  if (!path_ || !same_path(*path_, path)) {
    path_ = path;
    picture_ = {CoverStatus::Loading, nullptr};
    ++reads_;
    // The path and the limit are copied into the lambda because it runs on another thread, after
    // this call may have returned.
    pending_ = workers_.start(ctx.repaint_handle(), [path, max_side = ctx.max_texture_size()] {
      std::optional<toolkit::RgbaImage> image;
      if (auto bytes = read_cover_bytes(path)) image = decode_cover_picture(*bytes, max_side);
      return image;
    });
    // No thread could be started: the file shows no picture.
    if (!pending_) picture_ = {CoverStatus::None, nullptr};
    return picture_;
  }
  if (pending_ && pending_->done()) {
    std::optional<toolkit::RgbaImage> image = pending_->take();
    pending_.reset();
    toolkit::TextureHandle texture = image ? ctx.upload_rgba_texture("oxtel-cover", *image) : nullptr;
    picture_ = texture ? CoverPicture{CoverStatus::Shown, std::move(texture)} : CoverPicture{CoverStatus::None, nullptr};
  }
  return picture_;
}

toolkit::TextureHandle load_cover_texture(CoverCache& cache, toolkit::ToolkitContext& ctx, const std::string& path) {
  return cache.load(ctx, path).texture;
}

}  // namespace quobra
