/*
 * Turns an uncompressed BMP in memory into RGB pixels, top row first. decode_bmp reads the header,
 * settles the palette or the channel masks the pixel format needs, and checks the picture size and
 * the extent of the pixel data before it allocates and converts row by row. Failures come back as
 * text, and a picture without width or height comes back empty rather than as an error.
 */
#include "picture/bmp_reader.h"

#include <array>
#include <bit>
#include <string>

#include "util/le_bytes.h"

namespace quobra {
namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

std::unexpected<std::string> bad(const char* text) { return std::unexpected(std::string(text)); }

// One colour channel picked out by a mask and widened to 8 bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  // A zero mask leaves max at 0, which the call operator answers with 0 instead of dividing by it.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (max == 0) return 0;
    std::uint64_t v = (pixel & mask) >> shift;
    // Scales 0..max to 0..255, rounding to nearest: with a 5-bit mask max is 31, so 16 gives (4080
    // + 15) / 31 = 132 and 31 gives 255. The 64-bit v keeps the product from overflowing for wide
    // masks.
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

}  // namespace

PictureResult decode_bmp(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
  if (bytes.size() < 14 + 12) return bad("the BMP header is truncated");
  const std::uint32_t data_offset = get_le<std::uint32_t>(bytes.subspan(10));
  const std::uint32_t header_size = get_le<std::uint32_t>(bytes.subspan(14));
  // At least 40 bytes, so the field reads below, up to offset 36, stay inside dib.
  if (header_size != 12 && header_size < 40) return bad("the BMP header has an unknown size");
  if (14ull + header_size > bytes.size()) return bad("the BMP header is truncated");
  auto dib = bytes.subspan(14, header_size);

  std::int64_t width, height;
  std::uint32_t bits, compression = kBiRgb, colours_used = 0;
  std::size_t palette_entry = 4;
  std::size_t after_header = 14 + header_size;
  std::array<std::uint32_t, 3> masks{};
  bool have_masks = false;
  if (header_size == 12) {
    width = get_le<std::uint16_t>(dib.subspan(4));
    height = get_le<std::uint16_t>(dib.subspan(6));
    bits = get_le<std::uint16_t>(dib.subspan(10));
    palette_entry = 3;
  } else {
    width = static_cast<std::int32_t>(get_le<std::uint32_t>(dib.subspan(4)));
    // Read as signed, since a negative height marks rows stored top first; the 64-bit variable
    // lets even the lowest 32-bit value be negated.
    height = static_cast<std::int32_t>(get_le<std::uint32_t>(dib.subspan(8)));
    bits = get_le<std::uint16_t>(dib.subspan(14));
    compression = get_le<std::uint32_t>(dib.subspan(16));
    colours_used = get_le<std::uint32_t>(dib.subspan(32));
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      std::size_t mask_bytes = compression == kBiAlphaBitfields ? 16 : 12;
      std::span<const std::uint8_t> from;
      // A header this long holds the three masks itself, at offsets 40 to 51; with a shorter one
      // they follow the header. A fourth mask is counted in the length but not read.
      if (header_size >= 52) {
        from = dib.subspan(40);
      } else {
        if (after_header + mask_bytes > bytes.size()) return bad("the BMP header is truncated");
        from = bytes.subspan(after_header, mask_bytes);
        after_header += mask_bytes;
      }
      for (int i = 0; i < 3; ++i) masks[i] = get_le<std::uint32_t>(from.subspan(4 * i));
      have_masks = true;
    } else if (compression != kBiRgb) {
      return bad("compressed BMP pictures are not supported");
    }
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width <= 0 || height <= 0) return RgbPicture{};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return bad("the BMP has an unsupported number of bits per pixel");
  if (have_masks && bits != 16 && bits != 32) return bad("BMP colour masks need 16 or 32 bits per pixel");

  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bits <= 8) {
    // A colour count of 0 means the full palette, such as 16 entries at 4 bits.
    std::uint64_t count = colours_used == 0 ? (1u << bits) : colours_used;
    if (count > 256) return bad("the BMP palette is too large");
    if (after_header + count * palette_entry > bytes.size()) return bad("the BMP palette is truncated");
    for (std::uint64_t i = 0; i < count; ++i) {
      auto e = bytes.subspan(after_header + i * palette_entry, 3);
      // Entries are stored blue, green, red, whether 3 or 4 bytes long, and are turned to RGB
      // here.
      palette.push_back({e[2], e[1], e[0]});
    }
  }
  if (!have_masks) {
    if (bits == 16) masks = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks = {0xFF0000, 0x00FF00, 0x0000FF};
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

  if (auto ok = check_picture_size(width, height); !ok) return std::unexpected(ok.error());
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  // The offset is tested first so that the subtraction cannot wrap.
  if (data_offset > bytes.size() || stride * height > bytes.size() - data_offset) return bad("the BMP is truncated");
  auto picture = allocate_picture(width, height);
  if (!picture) return picture;

  for (std::int64_t y = 0; y < height; ++y) {
    if (y % kRowsBetweenStopChecks == 0 && stop_asked(stop)) return std::unexpected(std::string(kPictureStopped));
    // Bottom-up files store the last row first: with height 10, output row 0 comes from stored row
    // 9.
    const std::int64_t source_row = top_down ? y : height - 1 - y;
    const std::uint8_t* row = bytes.data() + data_offset + stride * source_row;
    std::uint8_t* out = picture->pixels.data() + static_cast<std::size_t>(y * width * 3);
    for (std::int64_t x = 0; x < width; ++x, out += 3) {
      if (bits <= 8) {
        std::uint64_t bit = static_cast<std::uint64_t>(x) * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8, so byte 1
        // is shifted by 4; x = 3 takes the same byte unshifted.
        std::uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // The palette may be shorter than the index range; an index past its end leaves the pixel
        // as it was allocated.
        if (index < palette.size()) {
          out[0] = palette[index][0];
          out[1] = palette[index][1];
          out[2] = palette[index][2];
        }
      } else if (bits == 24) {
        out[0] = row[x * 3 + 2];
        out[1] = row[x * 3 + 1];
        out[2] = row[x * 3];
      } else {
        std::uint32_t pixel = bits == 16 ? get_le<std::uint16_t>(std::span(row + x * 2, 2))
                                         : get_le<std::uint32_t>(std::span(row + x * 4, 4));
        out[0] = red(pixel);
        out[1] = green(pixel);
        out[2] = blue(pixel);
      }
    }
  }
  return picture;
}

}  // namespace quobra
