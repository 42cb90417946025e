/*
 * Decoding runs as head, payload, tail: the bytes before the payload are copied from the frames,
 * the payload is decoded by the entry's method, and the rest of the recorded size is copied after
 * it. Audio is decoded and written block by block, an image in one piece. Each step reads from the
 * same frame reader and writes to the same output, so it must consume exactly its share for the
 * next one to start at the right byte. The closing checks run only after a successful decode.
 */
#include "media/media_stream_reader.h"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "media/med_reader.h"
#include "media/shuffle_reader.h"
#include "nac/nac_reader.h"
#include "nac/pcm_samples.h"
#include "util/le_bytes.h"

namespace quobra {
namespace {

IoResult<void> decode_audio(FilterFrameReader& frames, const AudioFilterParams& params, FilterMethod method,
                            EntryOutputWriter& out) {
  // Comes before the method check, so an entry with no audio frames decodes under any method
  // value.
  if (params.frame_count == 0) return {};
  if (method != kMethodNac && method != kMethodShuffle && method != kMethodShufDelta) {
    return io_fail(IoError::invalid_data("unknown audio method"));
  }
  const unsigned bpf = params.bytes_per_frame();
  std::vector<std::uint8_t> stored, bytes;
  // Lives outside the loop because the delta state is handed on from one block to the next.
  ShuffleDeltaState delta(params.channels, 0);
  std::uint64_t left = params.frame_count;
  // The stream does not record the frames per block, so this choice must match the one in
  // encode_audio, or the two sides would disagree on where blocks end.
  const std::uint32_t block_frames = method == kMethodNac ? kNacBlockFrames : kShuffleBlockFrames;
  while (left > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, block_frames));
    if (method == kMethodNac) {
      std::array<std::uint8_t, 4> length_bytes{};
      if (auto r = read_filter_frames(frames, length_bytes); !r) return r;
      const std::uint32_t length = get_le<std::uint32_t>(length_bytes);
      // Checked before the resize, so a damaged length cannot ask for a huge buffer. For 4,096
      // mono frames the limit is 4096 * 5 + 4096 = 24,576 bytes.
      if (length == 0 || length > max_nac_block_length(n, params.channels)) {
        return io_fail(IoError::invalid_data("corrupt audio block length"));
      }
      stored.resize(length);
      if (auto r = read_filter_frames(frames, stored); !r) return r;
      auto decoded = decode_nac_block(stored, params.channels, params.bits_per_sample, n);
      if (!decoded) return io_fail(IoError::invalid_data(decoded.error()));
      interleave_pcm_samples(*decoded, params.layout(), n, bytes);
    } else {
      // Shuffled blocks have no length prefix, since their stored size equals the PCM size: 100
      // frames of 16-bit stereo take 400 bytes.
      stored.resize(std::size_t{n} * bpf);
      if (auto r = read_filter_frames(frames, stored); !r) return r;
      unshuffle_pcm_bytes(stored, params, n, method == kMethodShufDelta, delta, bytes);
    }
    if (auto r = out.write(bytes); !r) return r;
    left -= n;
  }
  return {};
}

IoResult<void> decode_payload(FilterFrameReader& frames, const FilterHeader& header, std::uint64_t entry_size,
                              EntryOutputWriter& out) {
  auto params = parse_filter_params(header, entry_size);
  if (!params) return io_fail(params.error());
  std::uint64_t head = 0, payload = 0;
  if (const auto* audio = std::get_if<AudioFilterParams>(&*params)) {
    head = audio->data_offset;
    payload = audio->frame_count * audio->bytes_per_frame();
    if (auto r = copy_filter_bytes(frames, out, head); !r) return r;
    if (auto r = decode_audio(frames, *audio, header.method, out); !r) return r;
  } else if (const auto* image = std::get_if<ImageFilterParams>(&*params)) {
    head = image->data_offset;
    payload = image->payload_size();
    if (auto r = copy_filter_bytes(frames, out, head); !r) return r;
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(payload));
    if (auto r = read_filter_frames(frames, stored); !r) return r;
    const auto pixels = decode_med_image(stored, *image);
    // Frees the coded image before the output is written; clear() would keep its capacity.
    std::vector<std::uint8_t>().swap(stored);
    if (auto r = out.write(pixels); !r) return r;
  } else {
    // Deflate containers have a decoder of their own.
    return io_fail(IoError::invalid_data("unknown media filter (archive made by a newer quobra?)"));
  }
  // Needs head + payload to be at most entry_size, as the unsigned subtraction would otherwise
  // wrap to a huge tail.
  return copy_filter_bytes(frames, out, entry_size - head - payload);
}

}  // namespace

std::expected<void, CommandError> finish_filtered_entry(FilterFrameReader& frames, const EntryOutputWriter& out,
                                                        std::uint64_t entry_size, std::string_view entry_name) {
  // Reads on to the terminator and counts the bytes the decoder left unread.
  auto skipped = skip_filter_frames(frames);
  if (!skipped) return std::unexpected(wrap_io_error(skipped.error(), kMediaReadContext));
  if (*skipped != 0) {
    return command_fail(CommandErrorKind::Damaged, fmt::format("Archive is damaged (extra data after '{}').", entry_name));
  }
  if (out.written() != entry_size) {
    return command_fail(CommandErrorKind::Damaged,
                        fmt::format("Archive is damaged ('{}' has the wrong length).", entry_name));
  }
  return {};
}

std::expected<void, CommandError> decode_media_entry(FilterFrameReader& frames, const FilterHeader& header,
                                                     std::uint64_t entry_size, std::string_view entry_name,
                                                     EntryOutputWriter& out) {
  if (auto r = decode_payload(frames, header, entry_size, out); !r) {
    return std::unexpected(wrap_io_error(r.error(), kMediaReadContext));
  }
  return finish_filtered_entry(frames, out, entry_size, entry_name);
}

}  // namespace quobra
