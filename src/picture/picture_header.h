#pragma once
// The size a picture file declares in its header, read without decoding a
// pixel, so that a size no cover can come from is refused before the
// decoder allocates the picture. Any thread; reads only the given bytes.

#include <cstdint>
#include <optional>
#include <span>

namespace quobra {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The width and height decode_picture gives for these bytes when it decodes
// them (PNG, JPEG, WebP, BMP, GIF, told apart by their content); nothing
// when the header alone cannot tell, or tells of a picture the decoder would
// refuse for its header, which it then does in its own words.
std::optional<PictureSize> declared_picture_size(std::span<const std::uint8_t> bytes);

}  // namespace quobra
