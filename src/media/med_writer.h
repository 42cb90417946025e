#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "media/media_format.h"

namespace quobra {

// Returns the h·s payload bytes of the pixel array (at least h·s bytes).
// The parameters must have passed the probe's or the reader's checks.
std::vector<std::uint8_t> encode_med_image(std::span<const std::uint8_t> pixels, const ImageFilterParams& params);

}  // namespace quobra
