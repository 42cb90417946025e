/*
 * Turns a picture file, or bytes already in memory, into the cover's JPEG or an error text. The
 * file entry reads into a buffer with a size limit and hands the bytes to the byte entry, which
 * checks the declared size, decodes, plans the crop, resamples the window and encodes it. The
 * ratio check and the crop share one plan, so they agree about the scaled size. The stop flag is
 * asked between the steps and handed down into the decoder, the resampler and the encoder.
 */
#include "picture/cover_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "picture/jpeg_codec.h"
#include "picture/lanczos_resampler.h"
#include "picture/picture_header.h"
#include "picture/picture_decoders.h"
#include "util/display_text.h"
#include "util/file_io.h"

namespace quobra {
namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

constexpr const char* kTooLarge = "The picture is too large (at most 64 MB).";

}  // namespace

// Both sides must be above zero, because the ratio divides by them. The larger ratio wins, so the
// scaled picture covers the square on both axes: 2000 × 1000 gives max(0.512, 1.024), hence 2048 ×
// 1024 and left = 512.
CoverCrop plan_cover_crop(std::uint32_t width, std::uint32_t height) {
  const double r = std::max(static_cast<double>(kCoverSide) / width, static_cast<double>(kCoverSide) / height);
  CoverCrop crop;
  crop.scaled_width = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(width * r)));
  crop.scaled_height = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::round(height * r)));
  // One side comes out at kCoverSide, so there is something to cut along the other axis alone; an
  // odd surplus leaves its extra pixel at the far end.
  if (crop.scaled_height > crop.scaled_width)
    crop.top = (crop.scaled_height - kCoverSide) / 2;
  else
    crop.left = (crop.scaled_width - kCoverSide) / 2;
  return crop;
}

namespace {

// Scaling keeps the proportions, so the longer side grows with the ratio;
// past 64 to 1 the picture is more a line than a cover.
std::optional<std::string> refuse_too_narrow(std::uint32_t width, std::uint32_t height) {
  // Since the shorter side becomes kCoverSide, limiting the longer one to this keeps the whole
  // scaled picture within kMaxPicturePixels.
  constexpr std::uint64_t kMaxScaledSide = kMaxPicturePixels / kCoverSide;
  const CoverCrop crop = plan_cover_crop(width, height);
  if (std::max(crop.scaled_width, crop.scaled_height) <= kMaxScaledSide) return std::nullopt;
  return fmt::format("This picture cannot be read: {} × {} pixels is too long and narrow for a square cover "
                     "(at most {} to 1)",
                     width, height, kMaxScaledSide / kCoverSide);
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> import_cover_picture_bytes(std::span<const std::uint8_t> bytes,
                                                                                 const std::atomic<bool>* stop) {
  // Whatever a step answers once the stop is set, the import was stopped.
  auto stopped = [stop] { return stop_asked(stop); };
  if (stopped()) return fail(kCoverImportStopped);
  // What the header's size decides is decided before a pixel is decoded: a
  // small file may declare a picture of a line 64 million pixels long. A
  // size the decoder refuses is left to it, so the message stays its own.
  if (auto declared = declared_picture_size(bytes);
      declared && declared->width > 0 && declared->height > 0 && check_picture_size(declared->width, declared->height))
    if (auto refused = refuse_too_narrow(declared->width, declared->height)) return fail(std::move(*refused));
  auto picture = decode_picture(bytes, stop);
  if (stopped()) return fail(kCoverImportStopped);
  if (!picture) return fail(fmt::format("This picture cannot be read: {}", picture.error()));
  // Must come before the ratio check and the crop plan, which divide by both sides; the header
  // check above lets a zero size through to here.
  if (picture->width == 0 || picture->height == 0) return fail("This picture is empty.");
  // Repeated on the decoded size, because the header check is passed over when no size could be
  // told from the bytes.
  if (auto refused = refuse_too_narrow(picture->width, picture->height)) return fail(std::move(*refused));
  const CoverCrop crop = plan_cover_crop(picture->width, picture->height);
  ResampleWindow window{crop.scaled_width, crop.scaled_height, crop.left, crop.top, kCoverSide, kCoverSide};
  RgbPicture cover = resample_lanczos3_window(*picture, window, stop);
  picture->pixels = {};
  if (stopped()) return fail(kCoverImportStopped);
  auto jpeg = encode_baseline_jpeg(cover, kCoverQuality, stop);
  if (stopped()) return fail(kCoverImportStopped);
  if (!jpeg) return fail(fmt::format("The cover could not be written: {}", jpeg.error()));
  return jpeg;
}

std::expected<std::vector<std::uint8_t>, std::string> import_cover_picture(const std::string& path,
                                                                           const std::atomic<bool>* stop) {
  auto stopped = [stop] { return stop_asked(stop); };
  const std::string shown = display_text(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(fmt::format("Cannot read '{}': {}", shown, os_error_text(errno)));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxCoverFileBytes) return fail(kTooLarge);
  auto file = open_for_reading(path);
  if (!file) return fail(fmt::format("Cannot read '{}': {}", shown, file.error().message()));
  FdReader reader(file->get());
  // One byte more than the file's stated size, so a file that has not grown ends with a read of
  // nothing rather than a full buffer.
  std::vector<std::uint8_t> bytes(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kMaxCoverFileBytes) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (stopped()) return fail(kCoverImportStopped);
    // A full buffer means the file holds more than stat told. It doubles up to one byte past the
    // limit, and filling that last byte proves the file too large.
    if (filled == bytes.size()) {
      if (bytes.size() > kMaxCoverFileBytes) return fail(kTooLarge);
      bytes.resize(std::min<std::size_t>(bytes.size() * 2, kMaxCoverFileBytes + 1));
    }
    auto got = reader.read(std::span(bytes).subspan(filled));
    if (!got) return fail(fmt::format("Cannot read '{}': {}", shown, got.error().message()));
    if (*got == 0) break;
    filled += *got;
  }
  if (filled > kMaxCoverFileBytes) return fail(kTooLarge);
  bytes.resize(filled);
  return import_cover_picture_bytes(bytes, stop);
}

}  // namespace quobra
