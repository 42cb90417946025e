#pragma once
// Recognition of media files whose payload the content filters can code:
// RIFF/WAVE with integer PCM, AIFF and uncompressed AIFF-C, four- to
// eight-channel tracker modules (their sample data) and uncompressed BMP.

#include <cstdint>

#include "media/media_format.h"
#include "media/source_file.h"

namespace quobra {

// Reads a few headers of `file`, whose size as recorded for the entry is
// `file_size`. Never fails: a read or seek error, or any rule not met, gives
// status NotMedia. Leaves the file at offset 0 (or reports NotMedia when it
// cannot get back there).
MediaProbe probe_media_file(SourceFile& file, std::uint64_t file_size);

// The acceptance test shared by the two PCM containers: fills the audio
// part of `probe` (status Audio) or sets status NotMedia.
void check_pcm_params(MediaProbe& probe, MediaSource source, std::uint64_t start, std::uint64_t length,
                      std::uint64_t channels, std::uint64_t bits, bool big_endian, bool signed_samples);

}  // namespace quobra
