#pragma once
// Scene canvases as files, for the render tool, the goldens and the
// benchmark: PFM keeps the float values exactly, PNG the 8-bit picture.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "skin_scenes/scene_canvas.h"

namespace quobra::scenes {

// One channel in 0 ... 1 to a byte, rounded to nearest (NaN gives 0).
std::uint8_t scene_byte(float channel);

// The canvas as 8-bit RGB, row-major, top row first.
std::vector<std::uint8_t> canvas_rgb8(const SceneCanvas& canvas);

// A 64-bit FNV-1a hash of the canvas's float bytes (little-endian), to pin
// a picture to the last bit.
std::uint64_t canvas_hash(const SceneCanvas& canvas);

struct Rgb8Image {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rgb;  // row-major, 3 bytes a pixel
};

// Writes through a temporary beside the target and renames it into place,
// so a failed write leaves no partial file. Returns an error message.
std::optional<std::string> write_pfm(const SceneCanvas& canvas, const std::filesystem::path& path);
std::optional<std::string> write_png(const SceneCanvas& canvas, const std::filesystem::path& path);

// Reads an 8-bit PNG as RGB; nothing when it cannot be read.
std::optional<Rgb8Image> read_png_rgb8(const std::filesystem::path& path);

}  // namespace quobra::scenes
