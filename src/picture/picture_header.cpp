/*
 * Finds the size a picture file declares, without decoding its pixels. declared_picture_size picks
 * a reader by the leading bytes; PNG, GIF and BMP fields are taken from fixed offsets after a
 * length check, while JPEG and WebP headers are left to their libraries. No result means that the
 * size cannot be told here, and no reason is given. The pixel limit is not applied, so a caller
 * may get a size that the decoders refuse.
 */
#include "picture/picture_header.h"

#include <cstdio>
#include <jpeglib.h>
#include <webp/decode.h>

#include <csetjmp>
#include <cstring>
#include <string_view>

#include "util/le_bytes.h"

namespace quobra {
namespace {

bool starts(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view magic) {
  return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// The caller makes sure that at + 3 is inside the span; nothing is checked here.
std::uint32_t big_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

// libpng reads the IHDR chunk first, right after the signature.
std::optional<PictureSize> png_size(std::span<const std::uint8_t> bytes) {
  // 24 bytes cover the signature (8), the chunk's length and name (4 + 4) and the two sides (4 +
  // 4). The length of an IHDR chunk is always 13.
  if (bytes.size() < 24 || big_endian_32(bytes, 8) != 13 || !starts(bytes, 12, "IHDR")) return std::nullopt;
  return PictureSize{big_endian_32(bytes, 16), big_endian_32(bytes, 20)};
}

struct HeaderErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_header_error(j_common_ptr info) {
  // The cast relies on manager being the first member. libjpeg's error_exit must not return, hence
  // the jump.
  std::longjmp(reinterpret_cast<HeaderErrors*>(info->err)->jump, 1);
}

// Replaces libjpeg's own handler, which would print warnings to stderr.
void ignore_message(j_common_ptr, int) {}

// libjpeg reads the markers up to the first scan: the frame's size, as the
// decoder gets it, and no pixel.
std::optional<PictureSize> jpeg_size(std::span<const std::uint8_t> bytes) {
  struct Reader {
    jpeg_decompress_struct info{};
    ~Reader() { jpeg_destroy_decompress(&info); }
  } reader;
  HeaderErrors errors;
  reader.info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_header_error;
  errors.manager.emit_message = ignore_message;
  // Has to stand before the first libjpeg call, since any of them may jump back here. reader
  // already exists by then, so its destructor cleans up on this path too.
  if (setjmp(errors.jump)) return std::nullopt;
  jpeg_create_decompress(&reader.info);
  jpeg_mem_src(&reader.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&reader.info, TRUE) != JPEG_HEADER_OK) return std::nullopt;
  return PictureSize{reader.info.image_width, reader.info.image_height};
}

std::optional<PictureSize> webp_size(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  // An animated file gives no size, even though its header is readable.
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK || features.has_animation)
    return std::nullopt;
  if (features.width < 0 || features.height < 0) return std::nullopt;
  return PictureSize{static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height)};
}

// The logical screen; a zero side takes the first frame's, which lies
// further in, so the decoder is left to find it.
std::optional<PictureSize> gif_size(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 10) return std::nullopt;
  const PictureSize screen{get_le<std::uint16_t>(bytes, 6), get_le<std::uint16_t>(bytes, 8)};
  if (screen.width == 0 || screen.height == 0) return std::nullopt;
  return screen;
}

// The header forms the BMP reader takes; a bottom-up picture stores its
// height negative. Compressed pictures, which it refuses, tell nothing.
std::optional<PictureSize> bmp_size(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 14 + 12) return std::nullopt;
  const std::uint32_t header_size = get_le<std::uint32_t>(bytes, 14);
  // The 64-bit sum cannot wrap for a header_size near 4294967295. Once it passes, a long header
  // means at least 54 bytes, so the reads up to offset 33 are inside the span.
  if ((header_size != 12 && header_size < 40) || 14ull + header_size > bytes.size()) return std::nullopt;
  std::int64_t width = 0, height = 0;
  if (header_size == 12) {
    width = get_le<std::uint16_t>(bytes, 18);
    height = get_le<std::uint16_t>(bytes, 20);
  } else {
    const std::uint32_t compression = get_le<std::uint32_t>(bytes, 30);
    if (compression != 0 && compression != 3 && compression != 6) return std::nullopt;
    // The sign is restored from 32 bits and then widened to 64, so that even -2147483648 can be
    // negated below. A stored height of -600 gives 600.
    width = static_cast<std::int32_t>(get_le<std::uint32_t>(bytes, 18));
    height = static_cast<std::int32_t>(get_le<std::uint32_t>(bytes, 22));
  }
  if (height < 0) height = -height;
  // An impossible side gives a default PictureSize rather than no result, unlike the refusals
  // above.
  if (width <= 0 || height <= 0) return PictureSize{};
  if (height > 0xFFFFFFFFll) return std::nullopt;
  return PictureSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

}  // namespace

std::optional<PictureSize> declared_picture_size(std::span<const std::uint8_t> bytes) {
  if (starts(bytes, 0, "\x89PNG\r\n\x1A\n")) return png_size(bytes);
  if (starts(bytes, 0, "\xFF\xD8\xFF")) return jpeg_size(bytes);
  if (starts(bytes, 0, "RIFF") && starts(bytes, 8, "WEBP")) return webp_size(bytes);
  if (starts(bytes, 0, "GIF87a") || starts(bytes, 0, "GIF89a")) return gif_size(bytes);
  if (starts(bytes, 0, "BM")) return bmp_size(bytes);
  return std::nullopt;
}

}  // namespace quobra
