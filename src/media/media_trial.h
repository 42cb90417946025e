#pragma once
// Decides whether a media filter pays: each candidate method codes a sample
// of the payload, Zstandard level 3 measures the result and the raw sample,
// and the smallest candidate is used only when it beats the raw size by more
// than 2 %. Runs on the caller's thread; every stream and buffer belongs to
// one call.

#include <cstdint>
#include <vector>

#include "media/media_format.h"
#include "media/source_file.h"
#include "util/io_error.h"

namespace quobra {

struct MediaCandidate {
  FilterMethod method = 0;
  std::uint64_t size = 0;
};

struct MediaTrial {
  std::vector<MediaCandidate> candidates;  // in candidate order
  std::uint64_t sample_bytes = 0;          // payload bytes measured
  std::uint64_t raw_size = 0;              // Zstandard level-3 size of the raw sample
};

struct MediaChoice {
  bool use = false;
  FilterMethod method = 0;
};

inline constexpr std::uint64_t kTrialWholeAudioLimit = 0x300000;  // 3 MiB
inline constexpr std::uint64_t kTrialAudioWindow = 0xC0000;       // 768 KiB
inline constexpr std::uint64_t kTrialImageBytes = 0x400000;       // 4 MiB of rows

// The (first frame, frame count) windows of an audio payload the trial measures.
std::vector<std::pair<std::uint64_t, std::uint64_t>> audio_trial_windows(std::uint64_t frames,
                                                                         unsigned bytes_per_frame, bool whole_file);

// Measures every candidate of a probe of status Audio or Image; with
// `whole_file` on the whole payload. Leaves the file at offset 0 on success.
IoResult<MediaTrial> measure_media_methods(SourceFile& file, const MediaProbe& probe, unsigned effort,
                                           bool whole_file);

// The first smallest candidate, used when raw × 0.98 > its size.
MediaChoice pick_media_method(const MediaTrial& trial);

IoResult<MediaChoice> choose_media_method(SourceFile& file, const MediaProbe& probe, unsigned effort);

}  // namespace quobra
