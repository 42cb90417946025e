/*
 * Both read loops draw on the same two fields: left_ counts the unread bytes of the current frame,
 * and next_frame refills it whenever it reaches 0. A zero length sets ended_, after which nothing
 * more is taken from the payload. Skipping goes through read, so retries and truncation are
 * handled in one place.
 */
#include "archive/filter_frame_reader.h"

#include <algorithm>

#include "util/le_bytes.h"

namespace quobra {

IoResult<bool> PayloadFrameReader::next_frame() {
  if (ended_) return false;
  std::uint8_t len[4];
  if (auto got = payload_.read_exact(len); !got) return io_fail(got.error());
  left_ = get_le<std::uint32_t>(len);
  if (left_ == 0) ended_ = true;
  return !ended_;
}

IoResult<void> PayloadFrameReader::read(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    if (left_ == 0) {
      auto more = next_frame();
      if (!more) return io_fail(more.error());
      if (!*more) return io_fail(IoError::unexpected_eof("read past the end of the filter frames"));
      continue;
    }
    std::size_t n = std::min<std::size_t>(out.size(), left_);
    auto got = payload_.read(out.first(n));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return io_fail(got.error());
    }
    if (*got == 0) return io_fail(IoError::unexpected_eof("media stream is truncated"));
    left_ -= static_cast<std::uint32_t>(*got);
    out = out.subspan(*got);
  }
  return {};
}

IoResult<std::uint64_t> PayloadFrameReader::skip_to_end() {
  std::uint64_t passed = 0;
  std::uint8_t piece[8192];
  for (;;) {
    if (left_ == 0) {
      auto more = next_frame();
      if (!more) return io_fail(more.error());
      if (!*more) return passed;
      continue;
    }
    // Capped by left_, so each read stays inside the current frame and cannot run into the end
    // frame.
    std::size_t n = std::min<std::size_t>(sizeof piece, left_);
    if (auto got = read(std::span(piece, n)); !got) return io_fail(got.error());
    passed += n;
  }
}

}  // namespace quobra
