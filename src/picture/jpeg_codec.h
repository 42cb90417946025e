#pragma once
// The cover's own form: a baseline JFIF JPEG, three components without
// chroma subsampling, standard tables scaled for the quality.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "picture/picture_decoders.h"

namespace quobra {

// A set stop gives kPictureStopped within a few rows.
std::expected<std::vector<std::uint8_t>, std::string> encode_baseline_jpeg(const RgbPicture& picture, int quality,
                                                                          const std::atomic<bool>* stop = nullptr);

}  // namespace quobra
