/*
 * Encoding mirrors the decoder: the head is copied into the frames as it is, the payload is coded
 * by the chosen method, and the tail is copied after it. All input comes through one
 * MediaSourceReader, which adds each byte to the CRC-32 and counts down the expected size, so the
 * file has to be read once, in order and without gaps. Audio is coded block by block, an image in
 * one piece.
 */
#include "media/media_stream_writer.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "media/filter_frame_format.h"
#include "media/med_writer.h"
#include "media/nac_self_check.h"
#include "media/shuffle_writer.h"
#include "nac/pcm_samples.h"

namespace quobra {

// Fills all of `out` or fails; a short read from the file just leads to another one.
IoResult<void> MediaSourceReader::read(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (expected_ == 0) return io_fail(IoError::unexpected_eof());
    // Never asks for more than the expected size, so bytes added to the file in the meantime are
    // not read.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), expected_));
    auto got = file_.read(out.first(want));
    if (!got) {
      // An interrupted read delivered nothing, so it is repeated without touching the CRC or the
      // count.
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return io_fail(got.error());
    }
    // End of file while bytes are still expected gets its own message, to tell it apart from a
    // request beyond the expected size.
    if (*got == 0) return io_fail(IoError::unexpected_eof("file became shorter while it was being archived"));
    crc_.update(out.first(*got));
    expected_ -= *got;
    out = out.subspan(*got);
  }
  return {};
}

IoResult<void> copy_raw_into_frames(MediaSourceReader& source, FilterFrameWriter& frames, std::uint64_t n) {
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(n, kFrameCopyPiece)));
  while (n > 0) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, kFrameCopyPiece));
    std::span<std::uint8_t> chunk(piece.data(), take);
    if (auto r = source.read(chunk); !r) return r;
    if (auto r = frames.write(chunk); !r) return r;
    n -= take;
  }
  return {};
}

namespace {

// Least significant byte first, as decode_audio reads it back with get_le.
void put_u32(std::array<std::uint8_t, 4>& out, std::size_t v) {
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

IoResult<void> encode_audio(MediaSourceReader& source, const AudioFilterParams& params, FilterMethod method,
                            unsigned effort, FilterFrameWriter& frames) {
  const unsigned bpf = params.bytes_per_frame();
  const std::uint32_t block_frames = method == kMethodNac ? kNacBlockFrames : kShuffleBlockFrames;
  // Sized for the largest block this entry has, so short audio does not allocate a full block.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min<std::uint64_t>(params.frame_count, block_frames)) * bpf);
  NacChannels channels = new_channel_buffers(params.channels, block_frames);
  // Carried across blocks just as in decode_audio; resetting it on one side only would break every
  // block after the first.
  ShuffleDeltaState delta(params.channels, 0);
  std::uint64_t left = params.frame_count;
  while (left > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, block_frames));
    std::span<std::uint8_t> bytes(block.data(), std::size_t{n} * bpf);
    if (auto r = source.read(bytes); !r) return r;
    if (method == kMethodNac) {
      deinterleave_pcm_samples(bytes, params.layout(), n, channels);
      // No frame count is passed, so the channel buffers alone tell the encoder that the last
      // block is shorter.
      auto coded = encode_checked_nac_block(channels, params.bits_per_sample, effort);
      if (!coded) return io_fail(coded.error());
      std::array<std::uint8_t, 4> length{};
      put_u32(length, coded->size());
      // The coded size varies, so the decoder needs it ahead of the block. Shuffled planes go
      // without, as their size follows from n.
      if (auto r = frames.write(length); !r) return r;
      if (auto r = frames.write(*coded); !r) return r;
    } else {
      const auto planes = shuffle_pcm_bytes(bytes, params, n, method == kMethodShufDelta, delta);
      if (auto r = frames.write(planes); !r) return r;
    }
    left -= n;
  }
  return {};
}

}  // namespace

IoResult<void> encode_media_stream(MediaSourceReader& source, std::uint64_t file_size, const MediaProbe& probe,
                                   FilterMethod method, unsigned effort, FilterFrameWriter& frames) {
  if (auto r = copy_raw_into_frames(source, frames, probe.data_offset); !r) return r;
  std::uint64_t payload = 0;
  if (probe.status == MediaStatus::Image) {
    const ImageFilterParams params = image_params_of(probe);
    payload = params.payload_size();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(payload));
    if (auto r = source.read(pixels); !r) return r;
    const auto coded = encode_med_image(pixels, params);
    if (auto r = frames.write(coded); !r) return r;
  } else {
    const AudioFilterParams params = audio_params_of(probe);
    payload = params.frame_count * params.bytes_per_frame();
    if (auto r = encode_audio(source, params, method, effort, frames); !r) return r;
  }
  const std::uint64_t used = probe.data_offset + payload;
  // The comparison keeps the unsigned subtraction from wrapping; with no bytes left after the
  // payload the tail is empty.
  return copy_raw_into_frames(source, frames, file_size > used ? file_size - used : 0);
}

// Puts the quoted file name in front of the message, while wrap_io_error settles the error kind.
CommandError wrap_media_error(std::string_view file_name, IoError error) {
  return wrap_io_error(std::move(error), fmt::format("'{}'", file_name));
}

}  // namespace quobra
