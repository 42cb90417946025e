/*
 * Passes decoded bytes on to a destination, if there is one, and keeps the length and CRC-32 of
 * what went through; bytes from a frame reader are moved the same way in bounded pieces.
 */
#include "media/entry_output.h"

#include <algorithm>
#include <vector>

#include "media/filter_frame_format.h"
#include "media/filter_frame_reader.h"

namespace quobra {

IoResult<void> EntryOutputWriter::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (destination_ != nullptr) {
    for (;;) {
      auto r = destination_->write_all(bytes);
      if (r) break;
      if (r.error().kind() != IoErrorKind::Interrupted) return r;
    }
  }
  // Reached only once the destination has taken the bytes, so a failed write changes neither
  // value.
  crc_.update(bytes);
  written_ += bytes.size();
  return {};
}

IoResult<void> copy_filter_bytes(FilterFrameReader& frames, EntryOutputWriter& out, std::uint64_t n) {
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(n, kFrameCopyPiece)));
  while (n > 0) {
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, kFrameCopyPiece));
    std::span<std::uint8_t> chunk(piece.data(), take);
    if (auto r = read_filter_frames(frames, chunk); !r) return r;
    if (auto r = out.write(chunk); !r) return r;
    n -= take;
  }
  return {};
}

}  // namespace quobra
