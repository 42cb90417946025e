#pragma once
// Pictures from outside that a window draws (archive and package covers,
// skin backgrounds), made ready for a texture: JPEG or PNG only, recognised
// by their signature, decoded under the limit every decoder checks before it
// allocates, PNG alpha kept, premultiplied as the toolkit takes textures, and
// scaled down with Lanczos3 when a side is longer than the largest texture.
// Plain functions of their input; any thread.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "picture/picture_decoders.h"

namespace quobra {

// Begins with FF D8 FF (JPEG) or 89 50 4E 47 0D 0A 1A 0A (PNG).
bool has_texture_picture_signature(std::span<const std::uint8_t> bytes);

// Premultiplied RGBA no longer than max_side (at least 1) on either side, or
// why not: another format, a damaged picture, or one above the pixel limit.
std::expected<RgbaPicture, std::string> decode_texture_picture(std::span<const std::uint8_t> bytes,
                                                               std::uint32_t max_side);

// Alpha 0 becomes (0, 0, 0, 0), 255 stays, others scale red, green and blue
// by alpha / 255, rounded.
void premultiply_alpha(RgbaPicture& picture);

// A premultiplied picture scaled so its longer side is max_side (keeping the
// aspect, each side at least 1); unchanged when it already fits. Colour is
// held to alpha, since the filter's ringing may push it above.
RgbaPicture fit_picture_within(RgbaPicture picture, std::uint32_t max_side);

}  // namespace quobra
