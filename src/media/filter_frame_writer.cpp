#include "media/filter_frame_writer.h"

#include <array>
#include <limits>

namespace quobra {

IoResult<void> FilterFrameWriter::emit_frame(std::span<const std::uint8_t> rest) {
  // One write can exceed what a u32 length can hold only past 4 GiB, which no
  // caller produces (the largest single write is a 256 MiB picture); split
  // anyway so that a frame length never wraps.
  while (!rest.empty()) {
    const std::size_t n = std::min<std::size_t>(rest.size(), std::numeric_limits<std::uint32_t>::max());
    const std::array<std::uint8_t, 4> length{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                             static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    if (auto r = sink_.write_all(length); !r) return r;
    if (auto r = sink_.write_all(rest.first(n)); !r) return r;
    rest = rest.subspan(n);
  }
  return {};
}

IoResult<void> FilterFrameWriter::write(std::span<const std::uint8_t> bytes) {
  // A large write into an empty buffer goes out as its own frame without
  // being copied (a whole picture can be 256 MiB).
  if (buffer_.empty() && bytes.size() >= kFrameEmitThreshold) return emit_frame(bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  if (buffer_.size() >= kFrameEmitThreshold) {
    auto r = emit_frame(buffer_);
    buffer_.clear();
    return r;
  }
  return {};
}

IoResult<void> FilterFrameWriter::finish() {
  if (!buffer_.empty()) {
    if (auto r = emit_frame(buffer_); !r) return r;
  }
  std::vector<std::uint8_t>().swap(buffer_);
  const std::array<std::uint8_t, 4> terminator{0, 0, 0, 0};
  return sink_.write_all(terminator);
}

}  // namespace quobra
