#pragma once
// The engine-2 block stream writer: blocks of coder output cut into frames of
// exactly 262,144 bytes (the last one shorter), each block ended by a 0
// length, the stream ended by one 0x00 byte. Writes into a borrowed
// ByteWriter that must outlive it. A failed write leaves it unusable. One
// thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/codec_spec.h"
#include "engine/compressor.h"

namespace quobra {

// Header bytes of a block: [1]; [2, dict u32, lc, lp, pb]; [3, order, memory u32, 0].
std::vector<std::uint8_t> write_block_header(CodecSpec spec);

class BlockEncoder : public ByteWriter {
 public:
  explicit BlockEncoder(ByteWriter& output);
  ~BlockEncoder() override;
  BlockEncoder(const BlockEncoder&) = delete;
  BlockEncoder& operator=(const BlockEncoder&) = delete;

  // Ends the current block, writes the new block's header and starts its
  // coder. workers applies to Zstandard and is used when above 1.
  IoResult<void> start_block(CodecSpec spec, std::uint32_t workers = 1);
  // Feeds the current block; without one: "no block started".
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  // Ends the coder, writes the pending frame and the 0 length. No-op without a block.
  IoResult<void> finish_block();
  // finish_block(), then the 0x00 end byte.
  IoResult<void> finish_block_stream();

  bool in_block() const { return coder_ != nullptr; }

 private:
  class FrameWriter;
  ByteWriter& output_;
  std::unique_ptr<FrameWriter> frames_;
  std::unique_ptr<Compressor> coder_;
};

}  // namespace quobra
