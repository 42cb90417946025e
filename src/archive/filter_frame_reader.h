#pragma once
// Reading one filtered entry's frame stream ([u32 LE length][bytes] ..., a
// length of 0 ends it) from the decoded payload. Borrows the payload reader.

#include <cstdint>

#include "util/byte_stream.h"

namespace quobra {

class PayloadFrameReader {
 public:
  explicit PayloadFrameReader(ByteReader& payload) : payload_(payload) {}

  // Exactly out.size() bytes across frames. Asking past the end frame, or the
  // payload ending inside a frame ("media stream is truncated"), is an
  // unexpected end.
  IoResult<void> read(std::span<std::uint8_t> out);
  // Reads and discards up to and including the end frame; returns how many
  // payload bytes it passed (0 when the end was already read).
  IoResult<std::uint64_t> skip_to_end();
  bool ended() const { return ended_; }

 private:
  IoResult<bool> next_frame();
  ByteReader& payload_;
  std::uint32_t left_ = 0;
  bool ended_ = false;
};

}  // namespace quobra
