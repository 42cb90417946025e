#pragma once
// Reads a filtered entry's frames from the archive's decoded entry stream
// (the block reader, seen as a ByteReader). Borrows the block reader, which
// must outlive it; one thread at a time. As a ByteReader it yields the
// concatenated frame bytes and reports the end at the terminator.

#include <cstdint>
#include <span>

#include "util/byte_stream.h"

namespace quobra {

class FilterFrameReader final : public ByteReader {
 public:
  explicit FilterFrameReader(ByteReader& blocks) : blocks_(blocks) {}
  FilterFrameReader(const FilterFrameReader&) = delete;
  FilterFrameReader& operator=(const FilterFrameReader&) = delete;

  // Up to out.size() bytes of the current frame, reading the next frame
  // length when needed; 0 once the terminator has been read. The block
  // stream ending inside a frame is the unexpected end "media stream is
  // truncated"; read_exact() asking past the terminator is the unexpected
  // end "failed to fill whole buffer".
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

  // Reads and discards up to and including the terminator; returns the
  // number of frame bytes passed (0 when the terminator was already read).
  IoResult<std::uint64_t> skip_to_end();

  bool ended() const { return ended_; }

 private:
  ByteReader& blocks_;
  std::uint32_t left_in_frame_ = 0;
  bool ended_ = false;
};

IoResult<void> read_filter_frames(FilterFrameReader& reader, std::span<std::uint8_t> out);
IoResult<std::uint64_t> skip_filter_frames(FilterFrameReader& reader);

}  // namespace quobra
