/*
 * Decodes on the calling thread, then moves the pixels straight into the upload, so the caller
 * waits for both steps before it gets the texture.
 */
#include "window_kit/picture_texture.h"

#include "picture/texture_picture.h"

namespace quobra {

toolkit::TextureHandle load_picture_texture(toolkit::ToolkitContext& ctx, std::string_view name,
                                            std::span<const std::uint8_t> bytes) {
  auto picture = decode_texture_picture(bytes, ctx.max_texture_size());
  if (!picture) return nullptr;
  return ctx.upload_rgba_texture(name, {picture->width, picture->height, std::move(picture->pixels)});
}

}  // namespace quobra
