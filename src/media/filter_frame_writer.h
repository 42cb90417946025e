#pragma once
// Writes a filtered entry's data as frames into the adder's sink (a worker's
// spool, a block encoder or the archive writer, all seen as a ByteWriter).
// Borrows the sink, which must outlive the writer; one thread at a time.

#include <cstdint>
#include <span>
#include <vector>

#include "media/filter_frame_format.h"
#include "util/byte_stream.h"

namespace quobra {

class FilterFrameWriter {
 public:
  explicit FilterFrameWriter(ByteWriter& sink) : sink_(sink) { buffer_.reserve(kFrameWriterCapacity); }
  FilterFrameWriter(const FilterFrameWriter&) = delete;
  FilterFrameWriter& operator=(const FilterFrameWriter&) = delete;

  // Appends bytes; once 65,536 or more are buffered they go out as one frame.
  IoResult<void> write(std::span<const std::uint8_t> bytes);
  // The same frames as write() of the parts joined, without joining them.
  IoResult<void> write_gathered(std::span<const std::span<const std::uint8_t>> parts);
  // Writes the buffered rest as a last frame (when there is any) and the
  // terminator, and releases the buffer. The writer takes no bytes after it.
  IoResult<void> finish();

 private:
  IoResult<void> emit_frame(std::span<const std::uint8_t> bytes);
  IoResult<void> emit_frames(std::span<const std::span<const std::uint8_t>> parts, std::uint64_t total);

  ByteWriter& sink_;
  std::vector<std::uint8_t> buffer_;
};

inline IoResult<void> write_filter_frames(FilterFrameWriter& writer, std::span<const std::uint8_t> bytes) {
  return writer.write(bytes);
}
inline IoResult<void> finish_filter_frames(FilterFrameWriter& writer) { return writer.finish(); }

}  // namespace quobra
