/*
 * Exercises the cover import from the crop arithmetic to the stop flag. Fixtures are built in
 * memory (BMP by hand, PNG through libpng, WebP through libwebp) or made by ImageMagick's convert
 * in a temporary folder, so convert and identify must be installed. Colour checks of a whole
 * import decode the resulting JPEG again and compare single pixels within a tolerance, since JPEG
 * is lossy; lossless decoders and the resampler are compared exactly. Damaged and oversized files
 * are made by patching or cutting good ones, or by writing a bare header, and their error texts
 * are checked.
 */
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/encode.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "picture/bmp_reader.h"
#include "picture/cover_import.h"
#include "picture/jpeg_codec.h"
#include "picture/lanczos_resampler.h"
#include "picture/picture_decoders.h"
#include "picture/picture_header.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;
using PixelFn = std::function<Rgb(std::uint32_t x, std::uint32_t y)>;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const Rgb kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255};

Rgb pixel(const RgbPicture& p, std::uint32_t x, std::uint32_t y) {
  // Pixels lie row after row without padding, three bytes each: (2, 1) in a picture 3 wide starts
  // at byte (1 * 3 + 2) * 3 = 15. The bounds are not checked, so x and y must lie inside the
  // picture.
  const std::uint8_t* q = p.pixels.data() + (static_cast<std::size_t>(y) * p.width + x) * 3;
  return {q[0], q[1], q[2]};
}

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tolerance = 24) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > tolerance)
      return ::testing::AssertionFailure() << "got (" << got[0] << "," << got[1] << "," << got[2] << ") want ("
                                           << want[0] << "," << want[1] << "," << want[2] << ")";
  return ::testing::AssertionSuccess();
}

// 24-bit (or 32-bit with masks) bitmap, bottom-up unless asked.
Bytes make_bmp(std::uint32_t w, std::int32_t h, const PixelFn& fn, int bits = 24, bool top_down = false) {
  const std::uint32_t rows = static_cast<std::uint32_t>(std::abs(h));
  // BMP rows are padded to a multiple of four bytes. For w = 3 at 24 bits: (72 + 31) / 32 * 4 =
  // 12, that is 9 bytes of colour and 3 of padding.
  const std::uint32_t stride = (w * bits + 31) / 32 * 4;
  const bool masks = bits == 32;
  // The 52-byte header is the 40-byte one with three colour masks after it, which the 32-bit form
  // needs to name its byte order.
  const std::uint32_t header = masks ? 52 : 40;
  Bytes b = {'B', 'M'};
  put_le<std::uint32_t>(b, 14 + header + stride * rows);
  put_le<std::uint32_t>(b, 0);
  put_le<std::uint32_t>(b, 14 + header);
  put_le<std::uint32_t>(b, header);
  put_le<std::int32_t>(b, static_cast<std::int32_t>(w));
  // A negative height is how a BMP says that its first stored row is the top one.
  put_le<std::int32_t>(b, top_down ? -static_cast<std::int32_t>(rows) : static_cast<std::int32_t>(rows));
  put_le<std::uint16_t>(b, 1);
  put_le<std::uint16_t>(b, static_cast<std::uint16_t>(bits));
  // Compression 3 is BI_BITFIELDS, which makes a reader use the masks; 0 is plain uncompressed
  // data.
  put_le<std::uint32_t>(b, masks ? 3 : 0);
  for (int i = 0; i < 5; ++i) put_le<std::uint32_t>(b, 0);
  if (masks) {  // RGBX in byte order: red in the low byte
    put_le<std::uint32_t>(b, 0x000000FF);
    put_le<std::uint32_t>(b, 0x0000FF00);
    put_le<std::uint32_t>(b, 0x00FF0000);
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    // fn works in picture coordinates with row 0 at the top, so a bottom-up file asks it for the
    // last row first.
    const std::uint32_t y = top_down ? r : rows - 1 - r;
    std::size_t start = b.size();
    for (std::uint32_t x = 0; x < w; ++x) {
      Rgb c = fn(x, y);
      if (masks) {
        // The fourth byte belongs to no mask; its value 0x55 would show in the colours if a reader
        // took it for a channel.
        b.insert(b.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                           static_cast<std::uint8_t>(c[2]), 0x55});
      } else {
        b.insert(b.end(), {static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[1]),
                           static_cast<std::uint8_t>(c[0])});
      }
    }
    b.resize(start + stride, 0);
  }
  return b;
}

// Describes the PNG that make_png writes. fill is called for each row with a zeroed buffer of the
// row's packed length and has to be set, as calling an empty std::function throws.
struct PngSpec {
  std::uint32_t width = 8, height = 8;
  int color_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> transparency;
  std::function<void(std::uint32_t y, std::vector<png_byte>& row)> fill;
};

// libpng calls this for each piece of output; the pointer given to png_set_write_fn comes back
// through png_get_io_ptr, so the Bytes must outlive the writing.
void append_png(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

Bytes make_png(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append_png, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.transparency.empty())
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
  png_write_info(png, info);
  if (spec.bit_depth == 16) png_set_swap(png);  // rows are filled little-endian below
  // The rows are all built before writing, because an interlaced image goes over them in several
  // passes. png_get_rowbytes gives the length for the chosen colour type and depth, for example 6
  // bytes a pixel for 16-bit RGB.
  std::vector<std::vector<png_byte>> rows(spec.height);
  std::vector<png_bytep> pointers;
  for (std::uint32_t y = 0; y < spec.height; ++y) {
    rows[y].assign(png_get_rowbytes(png, info), 0);
    spec.fill(y, rows[y]);
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// ImageMagick makes the pictures an ordinary user would offer.
Bytes made_by_convert(const TempDir& dir, const std::string& arguments, const std::string& name,
                      const std::string& format = "") {
  // format is an ImageMagick prefix such as PNG8: and stands directly before the path, inside the
  // same quotes. timeout keeps a hanging convert from blocking the run.
  const std::string command = "timeout 60 convert " + arguments + " '" + format + (dir / name) + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_file(dir / name);
}

struct JpegFacts {
  int width = 0, height = 0, components = 0;
  bool progressive = false, jfif = false, subsampled = false;
};

// Reads the header alone, which is enough for these facts. jpeg_std_error ends the process on a
// fatal error, so the bytes must begin with a readable JPEG header.
JpegFacts inspect_jpeg(const Bytes& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  JpegFacts facts{static_cast<int>(info.image_width), static_cast<int>(info.image_height), info.num_components,
                  info.progressive_mode != 0, info.saw_JFIF_marker != 0, false};
  // Full colour resolution means a factor of 1 × 1 in each component; a JPEG with halved chroma
  // typically has 2 × 2 for its first one.
  for (int i = 0; i < info.num_components; ++i)
    facts.subsampled |= info.comp_info[i].h_samp_factor != 1 || info.comp_info[i].v_samp_factor != 1;
  jpeg_destroy_decompress(&info);
  return facts;
}

// Besides giving back the cover's pixels, this holds each cover that passes through it to the
// stored form: the size, three components, baseline, JFIF and no subsampling. It uses EXPECT, as
// the ASSERT macros do not fit a function that returns a value; an empty picture comes back after
// a failure is recorded.
RgbPicture import_and_decode(const Bytes& bytes) {
  auto cover = import_cover_picture_bytes(bytes);
  EXPECT_TRUE(cover) << cover.error();
  if (!cover) return {};
  JpegFacts facts = inspect_jpeg(*cover);
  EXPECT_EQ(facts.width, 1024);
  EXPECT_EQ(facts.height, 1024);
  EXPECT_EQ(facts.components, 3);
  EXPECT_FALSE(facts.progressive);
  EXPECT_TRUE(facts.jfif);
  EXPECT_FALSE(facts.subsampled);
  auto decoded = decode_jpeg(*cover);
  EXPECT_TRUE(decoded);
  return decoded ? *decoded : RgbPicture{};
}

TEST(CoverImport, CropTable) {
  struct Case {
    std::uint32_t w, h;
    CoverCrop want;
  };
  // Each entry gives the scaled width and height, then left and top. 3 × 2 takes the ratio 512
  // from its height, so it becomes 1536 × 1024 and loses 256 columns on the left. 1025 × 1024 has
  // a surplus of one column, and 1 / 2 rounds down to left = 0.
  const Case cases[] = {
      {1024, 1024, {1024, 1024, 0, 0}}, {1024, 1500, {1024, 1500, 0, 238}}, {2000, 1000, {2048, 1024, 512, 0}},
      {1000, 3000, {1024, 3072, 0, 1024}}, {1, 1, {1024, 1024, 0, 0}},     {1025, 1024, {1025, 1024, 0, 0}},
      {3, 2, {1536, 1024, 256, 0}},
  };
  for (const auto& c : cases) {
    CoverCrop got = plan_cover_crop(c.w, c.h);
    EXPECT_EQ(got.scaled_width, c.want.scaled_width) << c.w << "x" << c.h;
    EXPECT_EQ(got.scaled_height, c.want.scaled_height) << c.w << "x" << c.h;
    EXPECT_EQ(got.left, c.want.left) << c.w << "x" << c.h;
    EXPECT_EQ(got.top, c.want.top) << c.w << "x" << c.h;
  }
}

// Coloured bands show which part of the picture was kept.
TEST(CoverImport, KeepsTheCentreOfThePicture) {
  // 1024 × 1500 is only cut: rows 238 to 1261 are kept.
  auto tall = import_and_decode(make_bmp(1024, 1500, [](std::uint32_t, std::uint32_t y) {
    // The green band is 1261 - 238 + 1 = 1024 rows high, exactly the window, so a cut shifted by
    // one row would bring red or blue to an edge of the cover.
    return y < 238 ? kRed : y <= 1261 ? kGreen : kBlue;
  }));
  ASSERT_EQ(tall.width, 1024u);
  EXPECT_TRUE(near(pixel(tall, 500, 0), kGreen, 40));
  EXPECT_TRUE(near(pixel(tall, 500, 1023), kGreen, 40));
  EXPECT_TRUE(near(pixel(tall, 500, 512), kGreen));

  // 2000 × 1000 becomes 2048 × 1024 and keeps columns 512..1535, which come
  // from source columns of about 500..1499.
  auto wide = import_and_decode(make_bmp(2000, 1000, [](std::uint32_t x, std::uint32_t) {
    // Green spans source columns 480 to 1519, twenty more on either side than the kept ones, so
    // both edges of the cover must be green.
    return x < 480 ? kRed : x < 1520 ? kGreen : kBlue;
  }));
  ASSERT_EQ(wide.width, 1024u);
  EXPECT_TRUE(near(pixel(wide, 0, 500), kGreen, 40));
  EXPECT_TRUE(near(pixel(wide, 1023, 500), kGreen, 40));

  auto wide_edges = import_and_decode(make_bmp(2000, 1000, [](std::uint32_t x, std::uint32_t) {
    // Here green is narrower than the window. Column 520 lands at 520 * 1.024 - 512, about 20, so
    // roughly the first twenty cover columns stay red and the last twenty blue. Together with the
    // picture before, this pins the window from both sides.
    return x < 520 ? kRed : x < 1480 ? kGreen : kBlue;
  }));
  EXPECT_TRUE(near(pixel(wide_edges, 2, 500), kRed, 40));
  EXPECT_TRUE(near(pixel(wide_edges, 1021, 500), kBlue, 40));

  // 1 × 1 fills the whole cover.
  auto dot = import_and_decode(make_bmp(1, 1, [](std::uint32_t, std::uint32_t) { return Rgb{10, 200, 30}; }));
  EXPECT_TRUE(near(pixel(dot, 0, 0), Rgb{10, 200, 30}, 6));
  EXPECT_TRUE(near(pixel(dot, 1023, 1023), Rgb{10, 200, 30}, 6));
}

// The resampler is asked for a part and for the whole of the same scaled picture, and the shared
// pixels must be equal to the bit. The import relies on this, as it computes the 1024 × 1024
// window instead of the full scaled picture.
TEST(CoverImport, LanczosWindowMatchesTheWholeScaledPicture) {
  RgbPicture source;
  source.width = 37;
  source.height = 23;
  for (std::uint32_t i = 0; i < source.width * source.height * 3; ++i)
    source.pixels.push_back(static_cast<std::uint8_t>((i * 2654435761u) >> 24));
  // Enlarged on both axes, reduced on both, and unchanged in width while the height grows. The
  // part of 9 × 7 at (5, 3) fits even in the smallest, 20 × 11, where it ends before column 14 and
  // row 10.
  for (auto [sw, sh] : {std::pair{90u, 50u}, std::pair{20u, 11u}, std::pair{37u, 60u}}) {
    RgbPicture whole = resample_lanczos3_window(source, {sw, sh, 0, 0, sw, sh});
    RgbPicture part = resample_lanczos3_window(source, {sw, sh, 5, 3, 9, 7});
    for (std::uint32_t y = 0; y < 7; ++y)
      for (std::uint32_t x = 0; x < 9; ++x) ASSERT_EQ(pixel(part, x, y), pixel(whole, x + 5, y + 3)) << sw << "x" << sh;
  }
  // Same size: the pixels unchanged; a flat picture stays flat at any scale.
  EXPECT_EQ(resample_lanczos3_window(source, {37, 23, 0, 0, 37, 23}).pixels, source.pixels);
  // Sizes in bytes: 5 * 4 * 3 = 60 for the source, 9 * 2 * 3 = 54 for the window. An equal 77
  // throughout needs filter weights that add up to one within rounding, also at the borders.
  RgbPicture flat{5, 4, Bytes(60, 77)};
  EXPECT_EQ(resample_lanczos3_window(flat, {13, 3, 2, 1, 9, 2}).pixels, Bytes(54, 77));
}

TEST(CoverImport, PngKinds) {
  // Palette with a transparent entry: the colour under it is kept.
  PngSpec palette;
  palette.color_type = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{255, 0, 0}, {0, 0, 255}};
  // Entry 0 is red with alpha 0 and the rows hold index 0 throughout, so blending with a
  // background would lose the red.
  palette.transparency = {0, 255};
  palette.fill = [](std::uint32_t, auto& row) { std::fill(row.begin(), row.end(), 0); };
  EXPECT_TRUE(near(pixel(import_and_decode(make_png(palette)), 512, 512), kRed, 8));

  // 16-bit RGB, interlaced.
  PngSpec deep;
  deep.bit_depth = 16;
  deep.interlaced = true;
  deep.fill = [](std::uint32_t, auto& row) {
    // One pixel is six bytes, low byte first. Reduced to eight bits the channels are about 0x10,
    // 0xC8 and 0x80; read in the wrong byte order they would come near 0x00, 0xFF and 0x00.
    for (std::size_t i = 0; i < row.size(); i += 6) {
      row[i] = 0x00, row[i + 1] = 0x10;  // red 0x1000
      row[i + 2] = 0xFF, row[i + 3] = 0xC8;  // green 0xC8FF
      row[i + 4] = 0x00, row[i + 5] = 0x80;  // blue 0x8000
    }
  };
  EXPECT_TRUE(near(pixel(import_and_decode(make_png(deep)), 300, 700), Rgb{0x10, 0xC8, 0x80}, 8));

  // RGBA whose alpha is 0 everywhere: dropped, not blended.
  PngSpec alpha;
  alpha.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  alpha.fill = [](std::uint32_t, auto& row) {
    for (std::size_t i = 0; i < row.size(); i += 4) row[i] = 40, row[i + 1] = 220, row[i + 2] = 90, row[i + 3] = 0;
  };
  EXPECT_TRUE(near(pixel(import_and_decode(make_png(alpha)), 10, 10), Rgb{40, 220, 90}, 8));

  // Grey with alpha becomes three equal channels.
  PngSpec grey;
  grey.color_type = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Alpha 7 is almost transparent, so blending over black or white would move the grey far from
  // 100.
  grey.fill = [](std::uint32_t, auto& row) {
    for (std::size_t i = 0; i < row.size(); i += 2) row[i] = 100, row[i + 1] = 7;
  };
  EXPECT_TRUE(near(pixel(import_and_decode(make_png(grey)), 1000, 3), Rgb{100, 100, 100}, 6));
}

TEST(CoverImport, PicturesMadeByOtherPrograms) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string arguments;
    std::string format;  // ImageMagick's prefix of the output name
    Rgb colour;
  };
  // The GIF has a red, a blue and a lime frame, and the expected red shows that the first one is
  // taken. The other entries vary the storage: CMYK, progressive and grey JPEG, palette and 16-bit
  // PNG, and several BMP forms. The centre pixel is enough, as the pictures are flat.
  const Case cases[] = {
      {"anim.gif", "-delay 10 -size 40x30 xc:red xc:blue xc:lime", "", kRed},
      {"cmyk.jpg", "-size 48x48 xc:blue -colorspace CMYK -quality 95", "", kBlue},
      {"progressive.jpg", "-size 64x40 xc:lime -interlace Plane -quality 95", "", kGreen},
      {"grey.jpg", "-size 30x30 xc:gray50 -colorspace Gray", "", Rgb{128, 128, 128}},
      {"palette.png", "-size 20x20 xc:blue", "PNG8:", kBlue},
      {"deep.png", "-size 20x20 xc:lime -depth 16", "PNG48:", kGreen},
      {"bmp3.bmp", "-size 20x20 xc:red", "BMP3:", kRed},
      {"alpha.bmp", "-size 20x20 xc:lime -alpha set", "BMP:", kGreen},
      {"palette.bmp", "-size 20x20 xc:gray50 -type Palette", "BMP3:", Rgb{128, 128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = made_by_convert(dir, c.arguments, c.name, c.format);
    EXPECT_TRUE(near(pixel(import_and_decode(bytes), 512, 512), c.colour, 30));
  }
  // Complete data without the end marker is still a picture.
  Bytes jpeg = read_file(dir / "progressive.jpg");
  // Makes sure that the file ends with the end marker FF D9, so that cutting two bytes below
  // removes the marker and no picture data.
  ASSERT_EQ(jpeg[jpeg.size() - 1], 0xD9);
  EXPECT_TRUE(import_cover_picture_bytes(Bytes(jpeg.begin(), jpeg.end() - 2)));
  // The format is told by the content: a JPEG named cover.png is read.
  write_file(dir / "cover.png", jpeg);
  auto cover = import_cover_picture(dir / "cover.png");
  ASSERT_TRUE(cover) << cover.error();
  // ImageMagick estimates the quality of the standard tables exactly.
  write_file(dir / "cover.jpg", *cover);
  std::string command = "timeout 60 identify -format %Q '" + (dir / "cover.jpg") + "' > '" + (dir / "q.txt") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Bytes quality = read_file(dir / "q.txt");
  EXPECT_EQ(std::string(quality.begin(), quality.end()), "90");
}

TEST(CoverImport, WebpAndBmpVariants) {
  std::vector<std::uint8_t> rgb(16 * 12 * 3);
  for (std::size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 250, rgb[i + 1] = 120, rgb[i + 2] = 10;
  std::uint8_t* encoded = nullptr;
  // libwebp allocates the output and returns 0 on failure; the bytes are copied so that its buffer
  // can go back through WebPFree at once. The encoding is lossless, so the tolerance below is
  // there for the cover's own JPEG step.
  std::size_t size = WebPEncodeLosslessRGB(rgb.data(), 16, 12, 16 * 3, &encoded);
  ASSERT_GT(size, 0u);
  Bytes webp(encoded, encoded + size);
  WebPFree(encoded);
  EXPECT_TRUE(near(pixel(import_and_decode(webp), 512, 512), Rgb{250, 120, 10}, 8));

  // Red and green above, blue below, and red two columns wide against green's one: a flip on
  // either axis or swapped red and blue would change the pixels read below. decode_bmp is called
  // without the JPEG step, so they compare exactly.
  auto quadrants = [](std::uint32_t x, std::uint32_t y) { return y < 2 ? (x < 2 ? kRed : kGreen) : kBlue; };
  for (auto [bits, top_down] : {std::pair{24, false}, std::pair{24, true}, std::pair{32, false}, std::pair{32, true}}) {
    auto picture = decode_bmp(make_bmp(3, 4, quadrants, bits, top_down));
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(pixel(*picture, 0, 0), kRed) << bits << top_down;
    EXPECT_EQ(pixel(*picture, 2, 1), kGreen) << bits << top_down;
    EXPECT_EQ(pixel(*picture, 1, 3), kBlue) << bits << top_down;
  }
  // A 1-bit palette picture with an OS/2 core header.
  Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 6, 0, 0, 0, 12, 0, 0, 0, 9, 0, 2, 0, 1, 0, 1, 0,
                0, 0, 0, 255, 255, 255};
  // Nine pixels need two bytes, and padding brings the row to four. The highest bit is the
  // leftmost pixel, so the ninth is the top bit of the second byte: 1 in the first stored row, 0
  // in the second.
  core.insert(core.end(), {0b10101010, 0b10000000, 0, 0, 0b01010101, 0b00000000, 0, 0});
  auto mono = decode_bmp(core);
  ASSERT_TRUE(mono) << mono.error();
  EXPECT_EQ(mono->width, 9u);
  EXPECT_EQ(pixel(*mono, 0, 0), (Rgb{0, 0, 0}));  // bottom row first: 01010101 0
  EXPECT_EQ(pixel(*mono, 1, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(*mono, 0, 1), (Rgb{255, 255, 255}));
  EXPECT_EQ(pixel(*mono, 8, 1), (Rgb{255, 255, 255}));
}

// Builds the start of a PNG that declares the given size: the signature, a complete IHDR and an
// image data chunk that breaks off after one byte. A decoder that got past the size would find no
// pixels here.
Bytes png_declaring(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  Bytes chunk = {'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) chunk.push_back(static_cast<std::uint8_t>(v >> s));
  chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
  // A PNG checksum covers the chunk's type and data but not its length. It has to match, or a
  // decoder could refuse the file for the checksum rather than for the size.
  std::uint32_t crc = crc32_of(chunk);
  b.insert(b.end(), chunk.begin(), chunk.end());
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(crc >> s));
  b.insert(b.end(), {0, 0, 0, 1, 'I', 'D', 'A', 'T', 0x78});
  return b;
}

TEST(CoverImport, BadPicturesGiveClearErrors) {
  TempDir dir;
  Bytes good_png = make_png(PngSpec{64, 64, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, [](std::uint32_t y, auto& row) {
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<png_byte>(i * 7 + y * 13);
  }});
  Bytes good_jpeg = made_by_convert(dir, "-size 64x64 plasma:fractal -seed 4 -quality 90", "p.jpg");
  Bytes good_progressive = made_by_convert(dir, "-size 64x64 plasma:fractal -interlace Plane", "q.jpg");
  Bytes good_gif = made_by_convert(dir, "-size 64x64 plasma:fractal", "p.gif");
  Bytes good_bmp = make_bmp(64, 64, [](std::uint32_t x, std::uint32_t y) { return Rgb{int(x), int(y), 9}; });
  std::vector<std::uint8_t> rgb(64 * 64 * 3, 99);
  std::uint8_t* encoded = nullptr;
  std::size_t size = WebPEncodeRGB(rgb.data(), 64, 64, 64 * 3, 80, &encoded);
  Bytes good_webp(encoded, encoded + size);
  WebPFree(encoded);
  // The undamaged files must import first; otherwise the failures below would prove nothing about
  // the damage.
  for (const Bytes* good : {&good_png, &good_jpeg, &good_gif, &good_bmp, &good_webp})
    ASSERT_TRUE(import_cover_picture_bytes(*good));

  auto half = [](const Bytes& b) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2)); };
  // Takes the bytes by value, so the good file stays whole, and overwrites up to 40 of them from
  // the given offset, fewer when the file ends sooner.
  auto scribbled = [](Bytes b, std::size_t from) {
    for (std::size_t i = from; i < std::min(b.size(), from + 40); ++i) b[i] = static_cast<std::uint8_t>(i * 37);
    return b;
  };
  Bytes jpeg_60k = good_jpeg;
  // Finds the frame header, baseline (C0) or progressive (C2). After the marker come two bytes of
  // length and one of precision, so the height sits at i + 5 and the width at i + 7, high byte
  // first: 0xEA60 is 60000.
  for (std::size_t i = 0; i + 8 < jpeg_60k.size(); ++i)
    if (jpeg_60k[i] == 0xFF && (jpeg_60k[i + 1] == 0xC0 || jpeg_60k[i + 1] == 0xC2)) {
      jpeg_60k[i + 5] = 0xEA, jpeg_60k[i + 6] = 0x60, jpeg_60k[i + 7] = 0xEA, jpeg_60k[i + 8] = 0x60;
      break;
    }
  // The image descriptor follows the header and the global colour table.
  const std::size_t gif_image_at = 13 + ((good_gif[10] & 0x80) ? 3u << ((good_gif[10] & 7) + 1) : 0);
  Bytes gif_60k = good_gif;
  // GIF stores the screen's width and height at offsets 6 and 8, low byte first, so 60 EA is
  // 60000.
  gif_60k[6] = 0x60, gif_60k[7] = 0xEA, gif_60k[8] = 0x60, gif_60k[9] = 0xEA;
  Bytes gif_frame_60k = gif_60k;
  Bytes bmp_60k = make_bmp(1, 1, [](auto, auto) { return kRed; });
  // Width and height are little-endian 32-bit fields at 18 and 22. Their upper bytes are already 0
  // from the 1 × 1 picture, so patching two bytes of each is enough.
  bmp_60k[18] = 0x60, bmp_60k[19] = 0xEA, bmp_60k[22] = 0x60, bmp_60k[23] = 0xEA;
  Bytes bmp_empty = make_bmp(1, 1, [](auto, auto) { return kRed; });
  bmp_empty[18] = 0;
  Bytes bmp_rle = good_bmp;
  // Offset 30 is the compression field, and 1 means run-length coding; the rows themselves stay as
  // they were.
  bmp_rle[30] = 1;

  struct Case {
    std::string what;
    Bytes bytes;
    std::string message_start;
  };
  const std::string unreadable = "This picture cannot be read: ";
  // Messages are compared by their beginning; where that is just the common prefix, the rest is
  // left open. The BMP of width 0 takes a path of its own: it skips the header's ratio check and
  // decodes, and the import itself then calls it empty.
  const Case cases[] = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, unreadable + "not a PNG, JPEG, WebP, BMP or GIF picture"},
      {"empty file", Bytes{}, unreadable},
      {"half PNG", half(good_png), unreadable},
      {"scribbled PNG", scribbled(good_png, 40), unreadable},
      {"half JPEG", half(good_jpeg), unreadable + "the JPEG data is truncated or damaged"},
      {"half progressive JPEG", half(good_progressive), unreadable + "the JPEG data is truncated or damaged"},
      {"scribbled JPEG", scribbled(good_jpeg, 2), unreadable},
      {"half GIF", half(good_gif), unreadable},
      {"scribbled GIF", scribbled(good_gif, gif_image_at), unreadable},
      {"half BMP", half(good_bmp), unreadable + "the BMP is truncated"},
      {"header-only BMP", Bytes(good_bmp.begin(), good_bmp.begin() + 20), unreadable + "the BMP header is truncated"},
      {"RLE BMP", bmp_rle, unreadable + "compressed BMP pictures are not supported"},
      {"half WebP", half(good_webp), unreadable},
      {"scribbled WebP", scribbled(good_webp, 12), unreadable},
      {"PNG 60000 x 60000", png_declaring(60000, 60000), unreadable + "60000 × 60000 pixels is more than"},
      {"JPEG 60000 x 60000", jpeg_60k, unreadable + "60000 × 60000 pixels is more than"},
      {"GIF 60000 x 60000", gif_60k, unreadable + "60000 × 60000 pixels is more than"},
      {"BMP 60000 x 60000", bmp_60k, unreadable + "60000 × 60000 pixels is more than"},
      {"PNG 1 x 100000", png_declaring(1, 100000), unreadable},
      {"BMP 1 x 100000", make_bmp(1, 100000, [](auto, auto) { return kRed; }),
       unreadable + "1 × 100000 pixels is too long and narrow for a square cover"},
      {"BMP 0 wide", bmp_empty, "This picture is empty."},
  };
  for (const auto& c : cases) {
    auto result = import_cover_picture_bytes(c.bytes);
    ASSERT_FALSE(result) << c.what;
    EXPECT_TRUE(result.error().starts_with(c.message_start)) << c.what << ": " << result.error();
  }
}

// A header that declares a line rather than a picture is refused before a
// pixel is decoded: each file below ends right after its header, so only a
// refusal from the header gives the ratio's message rather than the
// decoder's complaint about missing data (or a 192 MB picture first).
TEST(CoverImport, ALineOfAPictureIsRefusedFromItsHeader) {
  TempDir dir;
  Bytes jpeg = made_by_convert(dir, "-size 16x16 plasma:fractal -seed 2", "line.jpg");
  // Becomes the offset just behind the scan header; 0 means that none was found.
  std::size_t scan = 0;
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF) continue;
    if (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)  // height 65000, width 1
      jpeg[i + 5] = 0xFD, jpeg[i + 6] = 0xE8, jpeg[i + 7] = 0x00, jpeg[i + 8] = 0x01;
    if (jpeg[i + 1] == 0xDA) {
      // The length is big-endian and counts its own two bytes but not the marker, hence i + 2 plus
      // the length. Cutting there leaves the headers complete and no coded pixels.
      scan = i + 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
      break;
    }
  }
  ASSERT_NE(scan, 0u);
  jpeg.resize(scan);
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x60, 0xEA, 0x01, 0x00, 0x00, 0x00, 0x00};
  Bytes bmp = make_bmp(1, 1, [](auto, auto) { return kRed; });
  bmp[22] = 0xA0, bmp[23] = 0x86, bmp[24] = 0x01, bmp[25] = 0;  // 100000 rows
  // 16383 is the longest side a WebP can have; a single column of that height is far beyond 64 to
  // 1.
  std::vector<std::uint8_t> column(16383 * 3, 40);
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGB(column.data(), 1, 16383, 3, &encoded);
  ASSERT_GT(size, 30u);
  Bytes webp(encoded, encoded + 30);  // the RIFF header and the lossless stream's own
  WebPFree(encoded);

  // The PNG declares 67108864 pixels, which still passes the size check, so the ratio must be what
  // refuses it.
  const struct {
    const char* what;
    Bytes bytes;
    PictureSize declared;
  } cases[] = {
      {"PNG", png_declaring(1, 67108864), {1, 67108864}},
      {"JPEG", jpeg, {1, 65000}},
      {"GIF", gif, {60000, 1}},
      {"BMP", bmp, {1, 100000}},
      {"WebP", webp, {1, 16383}},
  };
  for (const auto& c : cases) {
    // Shows that the size can be told from the header alone; if it could not, the import would go
    // on to the decoder and fail with another message.
    ASSERT_EQ(declared_picture_size(c.bytes), c.declared) << c.what;
    auto result = import_cover_picture_bytes(c.bytes);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), fmt::format("This picture cannot be read: {} × {} pixels is too long and narrow for a "
                                          "square cover (at most 64 to 1)",
                                          c.declared.width, c.declared.height))
        << c.what;
  }
}

TEST(CoverImport, FileErrorsAndTheSizeLimit) {
  TempDir dir;
  auto missing = import_cover_picture(dir / "nothing.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Cannot read '" + (dir / "nothing.png") + "': No such file or directory");
  ::mkdir((dir / "folder").c_str(), 0755);
  // stat succeeds on a folder, so the failure comes from opening or reading it; the test leaves
  // open which.
  EXPECT_TRUE(import_cover_picture(dir / "folder").error().starts_with("Cannot read '"));
  // One byte over the limit is refused for its size; exactly 67108864 bytes are read in full and
  // fail later, for not being a picture.
  for (auto [size, message] : {std::pair<off_t, std::string>{67108865, "The picture is too large (at most 64 MB)."},
                               std::pair<off_t, std::string>{67108864, "This picture cannot be read: not a PNG"}}) {
    write_file(dir / "big", Bytes{'x'});
    // truncate lengthens the one-byte file with zeros, so the test need not write 64 MB itself.
    ASSERT_EQ(::truncate((dir / "big").c_str(), size), 0);
    auto result = import_cover_picture(dir / "big");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(message)) << result.error();
  }
}

// A busy pattern, so that a decoder that skipped or repeated rows would show.
Rgb busy(std::uint32_t x, std::uint32_t y) {
  return {static_cast<int>((x * 7 + y * 3) & 0xFF), static_cast<int>((x ^ y) & 0xFF),
          static_cast<int>((x * y / 5) & 0xFF)};
}

// A stop flag that is never set changes nothing, one set from the start makes
// every decoder give up before its picture (a window that no longer wants the
// picture must not wait for it), and an ordinary failure stays itself.
TEST(CoverImport, TheStopFlagOfEachDecoder) {
  TempDir dir;
  constexpr std::uint32_t kW = 480, kH = 360;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
  // rgb is the reference, laid out like RgbPicture::pixels with three bytes per pixel and no
  // padding, so it can be compared with a decoded picture as a whole. The PNG and WebP fixtures
  // are encoded from it.
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * kW + x) * 3 + c] = static_cast<std::uint8_t>(busy(x, y)[c]);
  auto png = [&](bool interlaced) {
    PngSpec spec;
    spec.width = kW;
    spec.height = kH;
    spec.interlaced = interlaced;
    spec.fill = [&](std::uint32_t y, std::vector<png_byte>& row) {
      std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(y) * kW * 3, kW * 3, row.begin());
    };
    return make_png(spec);
  };
  auto webp = [&](bool lossless) {
    std::uint8_t* encoded = nullptr;
    const std::size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), kW, kH, kW * 3, &encoded)
                                      : WebPEncodeRGB(rgb.data(), kW, kH, kW * 3, 90, &encoded);
    Bytes bytes(encoded, encoded + size);
    WebPFree(encoded);
    return bytes;
  };
  const Bytes plain_png = png(false);
  write_file(dir / "source.png", plain_png);
  const Bytes lossy_webp = webp(false);
  ASSERT_GT(lossy_webp.size(), 3u * 16384) << "the WebP must span several of the decoder's slices";
  struct Case {
    std::string what;
    Bytes bytes;
    bool exact = false;  // a lossless format gives back the very pixels
  };
  // The truncated WebP is here for its error: with a clear flag it must fail in the same words as
  // without one, and with a set flag answer the stop's text instead.
  const Case cases[] = {
      {"PNG", plain_png, true},
      {"interlaced PNG", png(true), true},
      {"baseline JPEG", made_by_convert(dir, "'" + (dir / "source.png") + "' -quality 92", "baseline.jpg")},
      {"progressive JPEG", made_by_convert(dir, "'" + (dir / "source.png") + "' -interlace Plane", "progressive.jpg")},
      {"CMYK JPEG", made_by_convert(dir, "'" + (dir / "source.png") + "' -colorspace CMYK", "cmyk.jpg")},
      {"lossy WebP", lossy_webp},
      {"lossless WebP", webp(true), true},
      {"truncated WebP", Bytes(lossy_webp.begin(), lossy_webp.begin() + static_cast<std::ptrdiff_t>(lossy_webp.size() / 2))},
      {"interlaced GIF", made_by_convert(dir, "'" + (dir / "source.png") + "' -interlace GIF", "interlaced.gif")},
      {"BMP", make_bmp(kW, kH, busy), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::atomic<bool> never{false}, set{true};
    const PictureResult unwatched = decode_picture(c.bytes);
    const PictureResult watched = decode_picture(c.bytes, &never);
    // Both runs must end alike before either is opened, since the branches below read a value or
    // an error from both.
    ASSERT_EQ(watched.has_value(), unwatched.has_value());
    if (unwatched) {
      EXPECT_EQ(watched->width, kW);
      EXPECT_EQ(watched->height, kH);
      EXPECT_TRUE(watched->pixels == unwatched->pixels) << "a clear flag changes no pixel";
      if (c.exact) {
        EXPECT_TRUE(unwatched->pixels == rgb) << "every row read, every pass of an interlaced one";
      }
    } else {
      EXPECT_EQ(watched.error(), unwatched.error());
    }
    const PictureResult stopped = decode_picture(c.bytes, &set);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), kPictureStopped);
  }
  // The RGBA form the windows draw shares the PNG decoder.
  const std::atomic<bool> set{true};
  EXPECT_EQ(decode_png_rgba(plain_png, &set).error(), kPictureStopped);
}

// The steps after the decoding stop too, and the whole import answers the
// stop's text, never a cover or a picture's fault; a clear flag gives the
// same cover byte for byte.
TEST(CoverImport, AStoppedImportGivesNoCover) {
  TempDir dir;
  const Bytes bmp = make_bmp(1600, 1200, busy);
  write_file(dir / "photo.bmp", bmp);
  const std::atomic<bool> never{false}, set{true};

  auto picture = decode_picture(bmp);
  ASSERT_TRUE(picture);
  // The crop plan for 1600 × 1200 written out: the ratio is 1024 / 1200, the width 1365.33 rounds
  // to 1365, and (1365 - 1024) / 2 gives left = 170.
  const ResampleWindow window{1365, 1024, 170, 0, 1024, 1024};
  const RgbPicture scaled = resample_lanczos3_window(*picture, window);
  EXPECT_TRUE(resample_lanczos3_window(*picture, window, &never).pixels == scaled.pixels);
  const RgbPicture given_up = resample_lanczos3_window(*picture, window, &set);
  // The resampler returns a picture and no error, so an empty one marks the stop; the import
  // therefore asks the flag again before it encodes.
  EXPECT_EQ(given_up.width, 0u);
  EXPECT_TRUE(given_up.pixels.empty());
  EXPECT_EQ(encode_baseline_jpeg(scaled, kCoverQuality, &set).error(), kPictureStopped);
  EXPECT_EQ(*encode_baseline_jpeg(scaled, kCoverQuality, &never), *encode_baseline_jpeg(scaled, kCoverQuality));

  const auto cover = import_cover_picture_bytes(bmp);
  ASSERT_TRUE(cover);
  // Comparing whole files works because the encoder gives the same bytes for the same pixels and
  // quality.
  EXPECT_EQ(*import_cover_picture_bytes(bmp, &never), *cover);
  EXPECT_EQ(*import_cover_picture(dir / "photo.bmp", &never), *cover);
  EXPECT_EQ(import_cover_picture_bytes(bmp, &set).error(), kCoverImportStopped);
  EXPECT_EQ(import_cover_picture(dir / "photo.bmp", &set).error(), kCoverImportStopped);
  // One byte is no picture, yet the import asks the flag before it looks at the bytes, so the stop
  // wins.
  EXPECT_EQ(import_cover_picture_bytes(Bytes{'x'}, &set).error(), kCoverImportStopped)
      << "a stopped import reports no picture's fault";
}

}  // namespace
}  // namespace quobra
