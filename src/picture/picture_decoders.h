#pragma once
// Decoding the picture files a cover may come from (PNG, JPEG, WebP, BMP,
// GIF) into 8-bit RGB. The format is taken from the content. Alpha is
// dropped, not blended: a transparent pixel keeps the colour stored under it.
// PNG can also be decoded to RGBA, keeping its alpha, for pictures the
// windows draw over their backgrounds.
// Every decoder checks the declared size against kMaxPicturePixels before it
// allocates the picture, so a small file cannot claim gigabytes.
//
// A decoder given a stop flag gives up within a few rows once it is set (from
// any thread; it must outlive the call), WebP within 16 KiB of its file, and
// answers kPictureStopped; without one, or while it stays clear, the pixels
// are the same.

#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quobra {

// 64 megapixels (8192 × 8192): 192 MiB of RGB at most.
inline constexpr std::uint64_t kMaxPicturePixels = 67108864;

// Rows top to bottom, three bytes per pixel, no padding.
struct RgbPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Rows top to bottom, four bytes r, g, b, a per pixel (straight alpha), no padding.
struct RgbaPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// The decoders' errors are texts to place after "This picture cannot be read: ".
using PictureResult = std::expected<RgbPicture, std::string>;

// The error of a decoder whose stop flag was set; no picture's fault, so
// callers that stopped it show nothing.
inline constexpr const char* kPictureStopped = "the reading was stopped";

// How often the row loops look at the stop flag: an 8192-pixel row takes
// tens of microseconds.
inline constexpr int kRowsBetweenStopChecks = 16;

// Set and given: the caller wants the work given up.
inline bool stop_asked(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

PictureResult decode_picture(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop = nullptr);

PictureResult decode_png(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop = nullptr);
// Alpha kept (tRNS as alpha); a picture without alpha gets 255.
std::expected<RgbaPicture, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes,
                                                        const std::atomic<bool>* stop = nullptr);
PictureResult decode_jpeg(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop = nullptr);
PictureResult decode_webp(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop = nullptr);
// The first frame.
PictureResult decode_gif(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop = nullptr);

// Refuses sizes above the limit with the text every decoder uses.
std::expected<void, std::string> check_picture_size(std::uint64_t width, std::uint64_t height);

// An RGB picture of the given size, or the limit's refusal.
PictureResult allocate_picture(std::uint64_t width, std::uint64_t height);

}  // namespace quobra
