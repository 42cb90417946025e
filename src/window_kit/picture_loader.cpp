#include "window_kit/picture_loader.h"

#include <optional>
#include <utility>
#include <vector>

#include "picture/texture_picture.h"

namespace quobra {

void PictureLoader::load(toolkit::ToolkitContext& ctx, std::string name, std::span<const std::uint8_t> bytes) {
  asked_ = true;
  name_ = std::move(name);
  texture_ = nullptr;
  pending_ = workers_.start(ctx.repaint_handle(), [bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                                   max_side = ctx.max_texture_size()] {
    std::optional<toolkit::RgbaImage> image;
    // JPEG and PNG only, the pixel limit checked before anything is allocated.
    if (auto picture = decode_texture_picture(bytes, max_side); picture && picture->width && picture->height)
      image = toolkit::RgbaImage{picture->width, picture->height, std::move(picture->pixels)};
    return image;
  });
  // No thread could be started: no picture.
}

void PictureLoader::clear() {
  asked_ = false;
  texture_ = nullptr;
  pending_.reset();  // its worker's result is dropped with the slot
}

const toolkit::TextureHandle& PictureLoader::update(toolkit::ToolkitContext& ctx) {
  if (pending_ && pending_->done()) {
    std::optional<toolkit::RgbaImage> image = pending_->take();
    pending_.reset();
    if (image) texture_ = ctx.upload_rgba_texture(name_, *image);
  }
  return texture_;
}

}  // namespace quobra
