#pragma once
// What a media file is and how a filtered entry describes it: the filter
// header that follows a filtered entry record (kind, method, parameter
// length, parameters) and the two parameter layouts. doc/media_formats.md
// gives the byte layouts, what the probe accepts and the checks a reader
// makes.

#include <cstdint>
#include <string_view>

#include "nac/pcm_samples.h"

namespace quobra {

enum class MediaSource : std::uint8_t { Wav = 0, Aiff = 1, Mod = 2, Bmp = 3 };

enum class MediaStatus : std::uint64_t { Audio = 0, Image = 1, NotMedia = 2 };

// Filter kinds and methods as stored in the filter header.
using FilterKind = std::uint8_t;
using FilterMethod = std::uint8_t;
inline constexpr FilterKind kFilterKindAudio = 1;
inline constexpr FilterKind kFilterKindImage = 2;
inline constexpr FilterKind kFilterKindDeflate = 3;
inline constexpr FilterMethod kMethodNac = 1;
inline constexpr FilterMethod kMethodShuffle = 2;
inline constexpr FilterMethod kMethodShufDelta = 3;
inline constexpr FilterMethod kMethodMed = 1;
inline constexpr FilterMethod kMethodRecompOld = 1;
inline constexpr FilterMethod kMethodRecomp = 2;

inline constexpr std::size_t kFilterHeaderSize = 3;  // kind, method, parameter length
inline constexpr std::size_t kAudioParamsSize = 19;
inline constexpr std::size_t kImageParamsSize = 21;

// Probe limits.
inline constexpr std::uint64_t kMinMediaFileSize = 8192;
inline constexpr std::uint64_t kMinAudioPayload = 4096;
inline constexpr unsigned kMaxChunkHeaders = 256;
inline constexpr std::uint64_t kMinImagePayload = 4096;
inline constexpr std::uint64_t kMaxImagePayload = 0x10000000;  // 256 MiB
inline constexpr std::uint64_t kMaxImageRowBits = 0x7FFFFFFE0;  // keeps the stride in 32 bits

// The result of probing a file. When status is NotMedia no other field
// means anything.
struct MediaProbe {
  MediaStatus status = MediaStatus::NotMedia;
  std::uint64_t data_offset = 0;
  // audio
  std::uint64_t frame_count = 0;  // whole PCM frames; sample bytes for a module
  std::uint8_t channels = 0;
  std::uint8_t bits_per_sample = 0;
  bool big_endian = false;
  bool signed_samples = false;
  // image
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // rows, always positive
  std::uint32_t row_stride = 0;
  std::uint8_t bits_per_pixel = 0;
  MediaSource source = MediaSource::Wav;
};

struct AudioFilterParams {
  std::uint64_t data_offset = 0;
  std::uint64_t frame_count = 0;
  std::uint8_t channels = 1;
  std::uint8_t bits_per_sample = 16;
  bool big_endian = false;
  bool signed_samples = true;

  unsigned bytes_per_frame() const { return channels * bits_per_sample / 8u; }
  PcmLayout layout() const { return {channels, bits_per_sample, big_endian, signed_samples}; }
};

struct ImageFilterParams {
  std::uint64_t data_offset = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bits_per_pixel = 24;
  std::uint32_t row_stride = 0;

  unsigned bytes_per_pixel() const { return bits_per_pixel / 8u; }
  std::uint64_t payload_size() const { return std::uint64_t{row_stride} * height; }
};

AudioFilterParams audio_params_of(const MediaProbe& probe);
ImageFilterParams image_params_of(const MediaProbe& probe);

// "WAV", "AIFF", "MOD", "BMP".
std::string_view media_label(MediaSource source);
// "NAC", "Shuffle", "Shuf+Delta" for audio, "MED" for images, "?" otherwise.
std::string_view method_label(FilterKind kind, FilterMethod method);

}  // namespace quobra
