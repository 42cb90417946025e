/*
 * Moves RGBA pictures to and from PNG files through libpng's simplified API. Both functions zero a
 * png_image and set its version before the first call, as libpng requires, and turn its message
 * into the error text.
 */
#include "skin/png_picture.h"

#include <png.h>

#include <cstring>

namespace quobra::skin {

std::expected<void, std::string> write_png(const std::filesystem::path& path, const RgbaPicture& picture) {
  // The product is taken in size_t, as two large ints could overflow. The exact match matters
  // because libpng reads width * height * 4 bytes from the buffer.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4)
    return std::unexpected(std::string("the picture has no pixels"));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // The zeros mean no conversion to 8 bits and tightly packed rows.
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return std::unexpected("Cannot write '" + path.string() + "': " + message);
  }
  return {};
}

std::expected<RgbaPicture, std::string> read_png(const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return std::unexpected("Cannot read '" + path.string() + "': " + image.message);
  // Replacing the format found in the file asks libpng to convert to RGBA. It must precede
  // PNG_IMAGE_SIZE, which derives the byte count from it.
  image.format = PNG_FORMAT_RGBA;
  RgbaPicture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return std::unexpected("Cannot read '" + path.string() + "': " + message);
  }
  return picture;
}

}  // namespace quobra::skin
