/*
 * These tests build small pictures in memory, run them through decode_texture_picture and compare
 * single pixels, sizes or error texts. PNG input comes from libpng's own writer and JPEG input
 * from the program's encoder, so the expected values follow from known source pixels. They cover
 * premultiplied alpha, opaque JPEG, refusals by signature, size or damage, and scaling to a side
 * limit. Most calls pass 4096 as that limit, far above the test pictures, so that scaling stays
 * out of the way.
 */
#include "picture/texture_picture.h"

#include <gtest/gtest.h>

#include "picture/png_bomb_for_tests.h"
#include <png.h>

#include <string>
#include <vector>

#include "picture/jpeg_codec.h"
#include "util/crc32.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG of straight RGBA pixels (or grey and alpha) through libpng's simple writer.
Bytes png_of(std::uint32_t w, std::uint32_t h, const Bytes& pixels, std::uint32_t format = PNG_FORMAT_RGBA) {
  // The writer is called twice: with no buffer it only reports the size needed, then it fills a
  // buffer of that size. The row stride of 0 tells libpng that the rows are packed without gaps.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}


// The channels are widened to int so that a mismatch prints as numbers rather than characters. The
// caller must keep x and y inside the picture.
std::vector<int> pixel(const RgbaPicture& p, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* q = p.pixels.data() + (std::size_t{y} * p.width + x) * 4;
  return {q[0], q[1], q[2], q[3]};
}

TEST(TexturePicture, PngKeepsAlphaPremultiplied) {
  // Opaque, transparent with colour stored under it, half and a quarter alpha.
  const Bytes straight = {200, 100, 50, 255, 90, 180, 250, 0, 200, 100, 50, 128, 255, 255, 255, 64};
  auto picture = decode_texture_picture(png_of(4, 1, straight), 4096);
  ASSERT_TRUE(picture) << picture.error();
  ASSERT_EQ(picture->width, 4u);
  EXPECT_EQ(pixel(*picture, 0, 0), (std::vector<int>{200, 100, 50, 255}));
  // The stored colour 90, 180, 250 has to vanish, or it would show through when the texture is
  // blended or filtered.
  EXPECT_EQ(pixel(*picture, 1, 0), (std::vector<int>{0, 0, 0, 0}));
  // 100 * 128 / 255 is 50.2 and 50 * 128 / 255 is 25.1, so both round down.
  EXPECT_EQ(pixel(*picture, 2, 0), (std::vector<int>{100, 50, 25, 128}));
  EXPECT_EQ(pixel(*picture, 3, 0), (std::vector<int>{64, 64, 64, 64}));

  // Grey with alpha takes the decoder's grey-to-RGB step: 120 * 51 / 255 is exactly 24, repeated
  // in three channels, with alpha 51 kept.
  auto grey = decode_texture_picture(png_of(1, 1, {120, 51}, PNG_FORMAT_GA), 4096);
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(pixel(*grey, 0, 0), (std::vector<int>{24, 24, 24, 51}));
  // A file without alpha gets 255 from the decoder, so its colours must come through untouched.
  auto opaque = decode_texture_picture(png_of(1, 1, {10, 20, 30}, PNG_FORMAT_RGB), 4096);
  ASSERT_TRUE(opaque) << opaque.error();
  EXPECT_EQ(pixel(*opaque, 0, 0), (std::vector<int>{10, 20, 30, 255}));
}

TEST(TexturePicture, JpegIsOpaque) {
  RgbPicture rgb{16, 8, Bytes(16 * 8 * 3, 0)};
  for (std::size_t i = 0; i < rgb.pixels.size(); i += 3) rgb.pixels[i] = 240;
  auto jpeg = encode_baseline_jpeg(rgb, 95);
  ASSERT_TRUE(jpeg);
  auto picture = decode_texture_picture(*jpeg, 4096);
  ASSERT_TRUE(picture) << picture.error();
  EXPECT_EQ(picture->width, 16u);
  EXPECT_EQ(picture->height, 8u);
  // Starting at 3 and stepping by 4 visits just the alpha bytes.
  for (std::size_t i = 3; i < picture->pixels.size(); i += 4) ASSERT_EQ(picture->pixels[i], 255);
  // JPEG is lossy even on a flat colour, so red is allowed to drift by 4.
  EXPECT_NEAR(pixel(*picture, 5, 5)[0], 240, 4);
}

TEST(TexturePicture, RefusesWhatItShouldNotDecode) {
  const std::string limit = "60000 × 60000 pixels is more than";
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;  // a part of the message
  };
  // GIF and WebP must be turned away by signature alone, although the program has decoders for
  // them.
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  const Bytes webp = {'R', 'I', 'F', 'F', 26, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 13, 0, 0, 0};
  // Half the file still holds the whole signature, so this case gets past the format check and
  // fails inside the PNG decoder.
  Bytes cut = png_of(8, 8, Bytes(8 * 8 * 4, 77));
  cut.resize(cut.size() / 2);
  // The first case would need 60000 * 60000 * 4 bytes, about 14 GB, if the pixels were allocated
  // before the size check.
  const Case cases[] = {
      {"a tiny PNG declaring 60,000 x 60,000", png_declaring(60000, 60000), limit},
      {"GIF", gif, "only JPEG and PNG"},
      {"WebP", webp, "only JPEG and PNG"},
      {"the JPEG signature alone", {0xFF, 0xD8, 0xFF}, ""},
      {"two bytes of the JPEG signature", {0xFF, 0xD8}, "only JPEG and PNG"},
      {"nothing", {}, "only JPEG and PNG"},
      {"a cut PNG", cut, ""},
  };
  for (const auto& c : cases) {
    auto picture = decode_texture_picture(c.bytes, 4096);
    ASSERT_FALSE(picture) << c.what;
    EXPECT_NE(picture.error().find(c.error), std::string::npos) << c.what << ": " << picture.error();
  }
  // Seven of the eight PNG signature bytes are not enough; the eighth makes it match, even with no
  // picture after it.
  EXPECT_FALSE(has_texture_picture_signature(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}));
  EXPECT_TRUE(has_texture_picture_signature(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
}

TEST(TexturePicture, LargerThanTheTextureLimitIsScaledDown) {
  // An opaque white square on transparency: the filter rings at its edges,
  // and no colour may come out above its alpha.
  const std::uint32_t w = 300, h = 100;
  Bytes straight(std::size_t{w} * h * 4, 0);
  // The square covers x 100 to 199 and y 30 to 69; everything outside it stays 0 in all four
  // channels.
  for (std::uint32_t y = 30; y < 70; ++y)
    for (std::uint32_t x = 100; x < 200; ++x)
      for (int c = 0; c < 4; ++c) straight[(std::size_t{y} * w + x) * 4 + c] = 255;
  struct Case {
    std::uint32_t max_side, width, height;
  };
  // Height follows width at a third: 64 gives 21.3, so 21, and 150 gives 50. At 300 the picture
  // already fits and is not resampled. At 1 the height would round to 0 and is raised to 1, and a
  // limit of 0 counts as 1.
  for (const Case& c : {Case{64, 64, 21}, Case{300, 300, 100}, Case{1, 1, 1}, Case{0, 1, 1}, Case{150, 150, 50}}) {
    auto picture = decode_texture_picture(png_of(w, h, straight), c.max_side);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->width, c.width) << c.max_side;
    EXPECT_EQ(picture->height, c.height) << c.max_side;
    // The size is asserted before the loop below indexes the pixels in fours.
    ASSERT_EQ(picture->pixels.size(), std::size_t{c.width} * c.height * 4);
    for (std::size_t i = 0; i < picture->pixels.size(); i += 4)
      for (int k = 0; k < 3; ++k) ASSERT_LE(picture->pixels[i + k], picture->pixels[i + 3]) << c.max_side;
  }
  auto half = decode_texture_picture(png_of(w, h, straight), 150);
  // At half scale this is about (150, 50) in the source, deep enough inside the square that the
  // filter sees only white. The next point is about (10, 10), far out in the transparent part.
  EXPECT_EQ(pixel(*half, 75, 25), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(*half, 5, 5), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace quobra
