#include "media/filter_frame_writer.h"

#include <algorithm>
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

IoResult<void> FilterFrameWriter::emit_frames(std::span<const std::span<const std::uint8_t>> parts,
                                              std::uint64_t total) {
  // As emit_frame over the joined bytes: frames of at most u32 bytes.
  std::size_t part = 0, offset = 0;
  while (total > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max());
    const std::array<std::uint8_t, 4> length{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                             static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    if (auto r = sink_.write_all(length); !r) return r;
    for (std::uint64_t left = n; left > 0;) {
      const std::span<const std::uint8_t> rest = parts[part].subspan(offset);
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, rest.size()));
      if (take > 0) {
        if (auto r = sink_.write_all(rest.first(take)); !r) return r;
      }
      left -= take;
      offset += take;
      if (offset == parts[part].size()) {
        ++part;
        offset = 0;
      }
    }
    total -= n;
  }
  return {};
}

IoResult<void> FilterFrameWriter::write_gathered(std::span<const std::span<const std::uint8_t>> parts) {
  std::uint64_t total = 0;
  for (const auto& part : parts) total += part.size();
  if (buffer_.empty() && total >= kFrameEmitThreshold) return emit_frames(parts, total);
  for (const auto& part : parts) buffer_.insert(buffer_.end(), part.begin(), part.end());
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
