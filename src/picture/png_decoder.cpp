// PNG through libpng: palettes, grey, 16-bit samples and interlacing are
// turned into 8-bit RGB, with alpha (tRNS included) stripped without
// blending, or into 8-bit RGBA with it kept.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "picture/picture_decoders.h"

namespace quobra {
namespace {

// Everything that changes after setjmp lives here: its address is handed to
// libpng, so it stays in memory across the calls that may jump back.
struct PngSource {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  char message[200] = {};
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
};

void on_error(png_structp png, png_const_charp text) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t size) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->bytes.size() - source->pos < size) png_error(png, "the PNG file is truncated");
  std::memcpy(out, source->bytes.data() + source->pos, size);
  source->pos += size;
}

// Frees the libpng state however the decoding ends.
struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Both forms: three channels with alpha stripped without blending, or four
// with tRNS and grey alpha kept and 255 added where the file has none. The
// declared size is checked before the picture is allocated.
template <typename Picture, int kChannels>
std::expected<Picture, std::string> decode_png_as(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
  PngSource source;
  source.bytes = bytes;
  PngReadState state;
  state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, on_error, on_warning);
  if (!state.png) return std::unexpected(std::string("out of memory"));
  state.info = png_create_info_struct(state.png);
  if (!state.info) return std::unexpected(std::string("out of memory"));
  // Nothing with a destructor is created between here and the end of the
  // libpng calls: an error jumps back to this point.
  if (setjmp(png_jmpbuf(state.png))) return std::unexpected(std::string(source.message));

  png_set_read_fn(state.png, &source, read_bytes);
  png_set_user_limits(state.png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(state.png, state.info);
  png_uint_32 width = png_get_image_width(state.png, state.info);
  png_uint_32 height = png_get_image_height(state.png, state.info);
  if (auto ok = check_picture_size(width, height); !ok) return std::unexpected(ok.error());
  source.pixels.assign(std::size_t{width} * height * kChannels, 0);

  png_set_expand(state.png);
  png_set_strip_16(state.png);
  if constexpr (kChannels == 3) {
    png_set_strip_alpha(state.png);
  } else {
    png_set_add_alpha(state.png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_gray_to_rgb(state.png);
  const int passes = png_set_interlace_handling(state.png);
  png_read_update_info(state.png, state.info);
  if (png_get_rowbytes(state.png, state.info) != static_cast<png_size_t>(width) * kChannels)
    png_error(state.png, "unexpected PNG sample layout");
  source.rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    source.rows[y] = source.pixels.data() + static_cast<std::size_t>(y) * width * kChannels;
  // What png_read_image does, row by row so that a stop is seen: an
  // interlaced picture is read in its passes over the same rows, each pass
  // filling in its pixels.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      if (y % kRowsBetweenStopChecks == 0 && stop_asked(stop)) return std::unexpected(std::string(kPictureStopped));
      png_read_row(state.png, source.rows[y], nullptr);
    }
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels = std::move(source.pixels);
  return picture;
}

}  // namespace

PictureResult decode_png(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
  return decode_png_as<RgbPicture, 3>(bytes, stop);
}

std::expected<RgbaPicture, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes,
                                                        const std::atomic<bool>* stop) {
  return decode_png_as<RgbaPicture, 4>(bytes, stop);
}

}  // namespace quobra
