#pragma once
// RGBA pictures as PNG files, for the skin-render tool, the benchmark and the
// review copies and goldens of the tests. Not linked into the programs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quobra::skin {

struct RgbaPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, row by row
};

// Writes the picture; an error text names what failed.
std::expected<void, std::string> write_png(const std::filesystem::path& path, const RgbaPicture& picture);
// Reads an 8-bit RGBA or RGB PNG (RGB gets alpha 255).
std::expected<RgbaPicture, std::string> read_png(const std::filesystem::path& path);

}  // namespace quobra::skin
