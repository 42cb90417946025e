#pragma once
// Pictures from outside (archive and package covers, skin backgrounds) as
// textures of the window: JPEG and PNG only, decoded by the core's own
// decoders under their pixel limit, PNG alpha kept, premultiplied, and scaled
// down to the context's largest texture side. Window thread.

#include <cstdint>
#include <span>
#include <string_view>

#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// Null for another format, a damaged or oversized picture, or a failed upload;
// the callers then show their placeholder.
toolkit::TextureHandle load_picture_texture(toolkit::ToolkitContext& ctx, std::string_view name,
                                            std::span<const std::uint8_t> bytes);

}  // namespace quobra
