#pragma once
// Any picture file offered as an archive's cover becomes the one form the
// archive stores: a 1024 × 1024 baseline JPEG at quality 90, cut from the
// middle of the picture after its shorter side was scaled to 1024 (Lanczos3).
// Reads only the given file and writes nothing; safe on any thread.

#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quobra {

inline constexpr std::uint64_t kMaxCoverFileBytes = 67108864;
inline constexpr std::uint32_t kCoverSide = 1024;
inline constexpr int kCoverQuality = 90;

// The JPEG bytes, or a finished message ("Cannot read '{}': {}", "The picture
// is too large (at most 64 MB).", "This picture cannot be read: {}", "This
// picture is empty.", "The cover could not be written: {}"). The callers
// decide what a failure means: the command line makes it a Usage error.
// A window that no longer wants the cover sets `stop` (from any thread; it
// must outlive the call): the import then ends within a few rows of whatever
// step it is in with kCoverImportStopped, a text no one is shown.
std::expected<std::vector<std::uint8_t>, std::string> import_cover_picture(const std::string& path,
                                                                           const std::atomic<bool>* stop = nullptr);

// The same from bytes already read (at most kMaxCoverFileBytes).
std::expected<std::vector<std::uint8_t>, std::string> import_cover_picture_bytes(
    std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop = nullptr);

inline constexpr const char* kCoverImportStopped = "Cancelled.";

// Where the cover is cut from: the scaled size and the window's top-left.
struct CoverCrop {
  std::uint64_t scaled_width = 0;
  std::uint64_t scaled_height = 0;
  std::uint64_t left = 0;
  std::uint64_t top = 0;
};
CoverCrop plan_cover_crop(std::uint32_t width, std::uint32_t height);

}  // namespace quobra
