/*
 * Turns length-prefixed frames back into one continuous byte stream. The count of bytes left in
 * the current frame carries over between reads, so callers can stop anywhere, and skipping to the
 * end is just reading into a scratch buffer.
 */
#include "media/filter_frame_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "media/filter_frame_format.h"
#include "util/le_bytes.h"

namespace quobra {

IoResult<std::size_t> FilterFrameReader::read(std::span<std::uint8_t> out) {
  if (out.empty()) return std::size_t{0};
  while (left_in_frame_ == 0) {
    // After the zero length, further reads return 0 without touching the source again.
    if (ended_) return std::size_t{0};
    std::array<std::uint8_t, 4> length{};
    if (auto r = blocks_.read_exact(length); !r) return io_fail(r.error());
    left_in_frame_ = get_le<std::uint32_t>(length);
    if (left_in_frame_ == 0) ended_ = true;
  }
  // A read stops at the frame's edge: with 10 bytes left and room for 64, it returns at most 10.
  const std::size_t want = std::min<std::size_t>(out.size(), left_in_frame_);
  for (;;) {
    auto got = blocks_.read(out.first(want));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return io_fail(got.error());
    }
    if (*got == 0) return io_fail(IoError::unexpected_eof("media stream is truncated"));
    left_in_frame_ -= static_cast<std::uint32_t>(*got);
    return *got;
  }
}

IoResult<std::uint64_t> FilterFrameReader::skip_to_end() {
  std::vector<std::uint8_t> scratch(kFrameSkipPiece);
  std::uint64_t skipped = 0;
  for (;;) {
    auto got = read(scratch);
    if (!got) return io_fail(got.error());
    if (*got == 0) return skipped;
    skipped += *got;
  }
}

IoResult<void> read_filter_frames(FilterFrameReader& reader, std::span<std::uint8_t> out) {
  return reader.read_exact(out);
}

IoResult<std::uint64_t> skip_filter_frames(FilterFrameReader& reader) { return reader.skip_to_end(); }

}  // namespace quobra
