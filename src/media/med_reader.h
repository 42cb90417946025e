#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "media/media_format.h"

namespace quobra {

// Returns the h·s bytes of the pixel rows from the h·s payload bytes. The
// parameters must have passed parse_filter_params.
std::vector<std::uint8_t> decode_med_image(std::span<const std::uint8_t> payload, const ImageFilterParams& params);

}  // namespace quobra
