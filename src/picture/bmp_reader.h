#pragma once
// Windows bitmaps without compression: 1, 4 and 8 bits with a palette, 16,
// 24 and 32 bits, BI_BITFIELDS masks, bottom-up and top-down rows, and the
// old OS/2 header. Run-length and embedded JPEG/PNG bitmaps are refused.

#include <cstdint>
#include <span>

#include "picture/picture_decoders.h"

namespace quobra {

PictureResult decode_bmp(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop = nullptr);

}  // namespace quobra
