/*
 * Measures how small each filter method makes a media payload and picks a winner. Audio is cut
 * into windows, and for each window the raw bytes and then each candidate method are run over the
 * same range, with sizes summed per candidate; images are measured on their leading rows in one
 * go. All passes share one file position, so each seeks to its start before reading. The table
 * command measures whole files, while choose_media_method works from samples and returns just the
 * decision.
 */
#include "media/media_trial.h"

#include <algorithm>

#include "media/med_writer.h"
#include "media/nac_self_check.h"
#include "media/shuffle_writer.h"
#include "media/zstd_size.h"
#include "nac/nac_format.h"
#include "nac/pcm_samples.h"

namespace quobra {
namespace {

constexpr std::size_t kReadPiece = 65536;

// floor(percent × f / 100) without overflow.
std::uint64_t percent_of(std::uint64_t f, std::uint64_t percent) {
  // Splitting f into hundreds and a remainder keeps the products small. For f = 250 and 45
  // percent, 2 × 45 = 90 plus 50 × 45 / 100 = 22 gives 112, the floor of 112.5.
  return (f / 100) * percent + (f % 100) * percent / 100;
}

IoResult<std::uint64_t> measure_raw(SourceFile& file, std::uint64_t bytes) {
  ZstdSizeCounter counter;
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kReadPiece)));
  while (bytes > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kReadPiece));
    std::span<std::uint8_t> chunk(piece.data(), n);
    if (auto r = file.read_exact(chunk); !r) return io_fail(r.error());
    if (auto r = counter.add(chunk); !r) return io_fail(r.error());
    bytes -= n;
  }
  return counter.finish();
}

IoResult<std::uint64_t> measure_nac(SourceFile& file, const AudioFilterParams& params, std::uint64_t frames,
                                    unsigned effort) {
  const unsigned bpf = params.bytes_per_frame();
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(frames, kNacBlockFrames)) * bpf);
  NacChannels channels = new_channel_buffers(params.channels, kNacBlockFrames);
  std::uint64_t size = 0;
  while (frames > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, kNacBlockFrames));
    std::span<std::uint8_t> bytes(block.data(), std::size_t{n} * bpf);
    if (auto r = file.read_exact(bytes); !r) return io_fail(r.error());
    deinterleave_pcm_samples(bytes, params.layout(), n, channels);
    auto coded = encode_checked_nac_block(channels, params.bits_per_sample, effort);
    if (!coded) return io_fail(coded.error());
    // The coded blocks count as they are, without a Zstandard pass, plus 4 bytes for each block.
    size += coded->size() + 4;
    frames -= n;
  }
  return size;
}

IoResult<std::uint64_t> measure_shuffle(SourceFile& file, const AudioFilterParams& params, std::uint64_t frames,
                                        bool use_delta) {
  const unsigned bpf = params.bytes_per_frame();
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(frames, kShuffleBlockFrames)) * bpf);
  // The delta state and the counter live outside the loop, so differences carry over from block to
  // block and the planes are measured as one stream. Both start afresh on each call, hence for
  // each window and method.
  ShuffleDeltaState delta(params.channels, 0);
  ZstdSizeCounter counter;
  while (frames > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, kShuffleBlockFrames));
    std::span<std::uint8_t> bytes(block.data(), std::size_t{n} * bpf);
    if (auto r = file.read_exact(bytes); !r) return io_fail(r.error());
    const auto planes = shuffle_pcm_bytes(bytes, params, n, use_delta, delta);
    if (auto r = counter.add(planes); !r) return io_fail(r.error());
    frames -= n;
  }
  return counter.finish();
}

IoResult<MediaTrial> measure_audio(SourceFile& file, const MediaProbe& probe, unsigned effort, bool whole_file) {
  const AudioFilterParams params = audio_params_of(probe);
  const unsigned bpf = params.bytes_per_frame();
  MediaTrial trial;
  std::vector<FilterMethod> methods{kMethodNac};
  // An 8-bit sample has a single byte plane, so shuffling alone would at most separate the
  // channels; only the delta variant is tried.
  if (params.bits_per_sample != 8) methods.push_back(kMethodShuffle);
  methods.push_back(kMethodShufDelta);
  // Sizes start at 0 because the loop below adds one result per window.
  for (FilterMethod m : methods) trial.candidates.push_back({m, 0});

  for (const auto& [first, count] : audio_trial_windows(params.frame_count, bpf, whole_file)) {
    const std::uint64_t start = params.data_offset + first * bpf;
    if (auto r = file.seek(start); !r) return io_fail(r.error());
    auto raw = measure_raw(file, count * bpf);
    if (!raw) return io_fail(raw.error());
    trial.raw_size += *raw;
    trial.sample_bytes += count * bpf;
    for (auto& candidate : trial.candidates) {
      // The raw pass and each earlier candidate leave the file at the end of the window, so it
      // must go back to the start first.
      if (auto r = file.seek(start); !r) return io_fail(r.error());
      auto size = candidate.method == kMethodNac
                      ? measure_nac(file, params, count, effort)
                      : measure_shuffle(file, params, count, candidate.method == kMethodShufDelta);
      if (!size) return io_fail(size.error());
      candidate.size += *size;
    }
  }
  return trial;
}

IoResult<MediaTrial> measure_image(SourceFile& file, const MediaProbe& probe, bool whole_file) {
  ImageFilterParams params = image_params_of(probe);
  std::uint32_t rows = params.height;
  if (!whole_file) {
    // A row wider than the limit would make the division give 0 rows, so one row is measured
    // anyway. A stride of 6000 bytes gives 4194304 / 6000 = 699 rows, capped at the image height.
    rows = params.row_stride > kTrialImageBytes
               ? 1
               : static_cast<std::uint32_t>(std::min<std::uint64_t>(kTrialImageBytes / params.row_stride, params.height));
  }
  // Must come before payload_size() and the MED encoder, which both take the image dimensions from
  // params.
  params.height = rows;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(params.payload_size()));
  if (auto r = file.seek(params.data_offset); !r) return io_fail(r.error());
  if (auto r = file.read_exact(pixels); !r) return io_fail(r.error());
  MediaTrial trial;
  auto raw = zstd3_size(pixels);
  if (!raw) return io_fail(raw.error());
  auto med = zstd3_size(encode_med_image(pixels, params));
  if (!med) return io_fail(med.error());
  trial.raw_size = *raw;
  trial.sample_bytes = pixels.size();
  trial.candidates.push_back({kMethodMed, *med});
  return trial;
}

}  // namespace

std::vector<std::pair<std::uint64_t, std::uint64_t>> audio_trial_windows(std::uint64_t frames,
                                                                         unsigned bytes_per_frame, bool whole_file) {
  // At 4 bytes per frame, up to 786432 frames are measured as a single window.
  if (whole_file || frames <= kTrialWholeAudioLimit / bytes_per_frame) return {{0, frames}};
  const std::uint64_t w = kTrialAudioWindow / bytes_per_frame;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  // The subtraction can't wrap, because a payload that gets here is longer than four windows. With
  // 1000000 frames of 4 bytes, w is 196608 and the starts are 50000, 450000 and 803392; the last
  // is pulled back from 850000 so that its window ends with the payload.
  for (std::uint64_t percent : {5, 45, 85}) out.emplace_back(std::min(percent_of(frames, percent), frames - w), w);
  return out;
}

IoResult<MediaTrial> measure_media_methods(SourceFile& file, const MediaProbe& probe, unsigned effort,
                                           bool whole_file) {
  IoResult<MediaTrial> trial = probe.status == MediaStatus::Image ? measure_image(file, probe, whole_file)
                                                                  : measure_audio(file, probe, effort, whole_file);
  if (!trial) return trial;
  // Rewinds so the caller can read the file from its beginning. After a failed measurement the
  // position is left wherever the error struck.
  if (auto r = file.seek(0); !r) return io_fail(r.error());
  return trial;
}

MediaChoice pick_media_method(const MediaTrial& trial) {
  if (trial.candidates.empty()) return {};
  const MediaCandidate* best = &trial.candidates[0];
  for (const auto& c : trial.candidates) {
    // The strict comparison lets the earlier candidate win a tie.
    if (c.size < best->size) best = &c;
  }
  MediaChoice choice;
  choice.method = best->method;
  // With a raw size of 1000 the limit is 980: a candidate of 979 is used, one of 980 is not. A raw
  // size of 0 can't be beaten.
  choice.use = static_cast<double>(trial.raw_size) * 0.98 > static_cast<double>(best->size);
  return choice;
}

IoResult<MediaChoice> choose_media_method(SourceFile& file, const MediaProbe& probe, unsigned effort) {
  auto trial = measure_media_methods(file, probe, effort, false);
  if (!trial) return io_fail(trial.error());
  return pick_media_method(*trial);
}

}  // namespace quobra
