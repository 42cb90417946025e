#pragma once
// The PPMd block coder on the writing side: the bytes of a block coded one
// at a time with a fresh model, then at finish() the end mark and the four
// flush bytes. Output goes through a 32,768-byte buffer into the ByteWriter
// passed to each call. One thread.

#include <cstdint>
#include <memory>

#include "engine/compressor.h"

namespace quobra {

class PpmdModel;
class PpmdRangeEncoder;

class PpmdCompressor : public Compressor {
 public:
  // "Wrong PPMd parameter" for an order outside 2..16 or a memory below
  // 2,064 bytes; "Memory allocation error (out of memory?)" when the model
  // memory cannot be had.
  static IoResult<std::unique_ptr<PpmdCompressor>> create(unsigned order, std::uint32_t memory);
  ~PpmdCompressor() override;
  IoResult<void> write(std::span<const std::uint8_t> data, ByteWriter& out) override;
  IoResult<void> finish(ByteWriter& out) override;
  // Ends the coded stream with the flush bytes but without the end mark
  // (what a reader must tolerate); for tests.
  IoResult<void> finish_without_end_mark(ByteWriter& out);

 private:
  PpmdCompressor() = default;
  IoResult<void> drain(ByteWriter& out);
  std::unique_ptr<PpmdModel> model_;
  std::unique_ptr<PpmdRangeEncoder> rc_;
};

}  // namespace quobra
