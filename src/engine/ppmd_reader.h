#pragma once
// The PPMd block coder on the reading side, over the frames of one block
// (a borrowed ByteReader that must outlive it). read() returns 0 once the
// block is complete: at the end mark, whose range code must then be 0, or
// where the frames end without one (tolerated, the bytes decoded so far
// stand). One thread.

#include <cstdint>
#include <memory>
#include <optional>

#include "util/byte_stream.h"

namespace quobra {

class PpmdModel;
class PpmdRangeDecoder;

class PpmdStreamReader {
 public:
  // Reads the four start bytes, then allocates the model. Errors (InvalidData):
  // "Io error: {}" when the start bytes cannot be read, "Could not initialize
  // the range decoder" when they are FF FF FF FF, "Memory allocation error
  // (out of memory?)". The caller checks order and memory.
  static IoResult<std::unique_ptr<PpmdStreamReader>> open(ByteReader& frames, unsigned order, std::uint32_t memory);
  ~PpmdStreamReader();
  PpmdStreamReader(const PpmdStreamReader&) = delete;
  PpmdStreamReader& operator=(const PpmdStreamReader&) = delete;

  // "Error during PPMd decoding" (InvalidData) for damaged data; a failure of
  // the frames is returned as it is, after the bytes decoded before it.
  IoResult<std::size_t> read(std::span<std::uint8_t> out);
  // Input taken from the frames and not used by the coder.
  bool has_unused_input() const;

 private:
  PpmdStreamReader() = default;
  std::unique_ptr<PpmdRangeDecoder> rc_;
  std::unique_ptr<PpmdModel> model_;
  bool done_ = false;
  std::optional<IoError> pending_error_;
};

}  // namespace quobra
