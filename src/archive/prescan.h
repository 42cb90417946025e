#pragma once
// The first look at every file in maximum mode: from at most 16 KiB of its
// start, whether it is text, and its weight for the grouping (a Deflate
// recompression candidate counts six times its size). Runs on prescan
// threads; each call touches only its own run of results.

#include <cstdint>
#include <span>

#include "adders/input_gathering.h"

namespace quobra {

struct PrescanResult {
  std::uint8_t is_text = 0;
  std::uint64_t weight = 0;
  bool operator==(const PrescanResult&) const = default;
};

inline constexpr std::size_t kPrescanBytes = 16384;
inline constexpr std::uint64_t kRecompressionWeightFactor = 6;

// Fills results[i] for entries[i]; stops early (leaving (0, 0)) when
// CANCEL_REQUESTED is set. Adds 1 to FILES_DONE per file.
void prescan_files(std::span<const AddEntry> entries, std::span<PrescanResult> results, bool recompression);

// The classification of the bytes read from a file's start, without the
// media probe: true when they look like text.
bool looks_like_text(std::span<const std::uint8_t> head);
// ZIP, PDF or gzip signature, all of its bytes present.
bool has_recompression_signature(std::span<const std::uint8_t> head);

}  // namespace quobra
