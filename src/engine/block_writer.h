#pragma once
// The engine-2 block stream writer: blocks of coder output cut into frames of
// exactly 262,144 bytes (the last one shorter), each block ended by a 0
// length, the stream ended by one 0x00 byte. Writes into a borrowed
// ByteWriter that must outlive it. A failed write leaves it unusable. One
// thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/codec_spec.h"
#include "engine/compressor.h"

namespace quobra {

// Header bytes of a block: [1]; [2, dict u32, lc, lp, pb]; [3, order, memory u32, 0].
std::vector<std::uint8_t> write_block_header(CodecSpec spec);

// Memory a block coder of this spec holds while it runs (an estimate; 0 for
// Zstandard, whose coder the caller does not lease for).
std::uint64_t block_encoder_memory(CodecSpec spec);

// What writes a block stream: BlockEncoder codes the blocks in place, one
// after the other; the delete command's rewrite may code them on workers
// instead, with the same bytes as the result.
class BlockStreamWriter : public ByteWriter {
 public:
  // Ends the current block and starts a new one under `spec`. workers: a
  // Zstandard block's library worker threads (0: none, coded on the calling
  // thread); see ZstdCompressor::set_workers.
  virtual IoResult<void> start_block(CodecSpec spec, std::uint32_t workers = 0) = 0;
  // Ends the last block, then the 0x00 end byte.
  virtual IoResult<void> finish_block_stream() = 0;
  // The observer hears, on the writing thread, how many of the bytes handed
  // in so far have been coded; the count only grows.
  virtual void observe_coded(std::function<void(std::uint64_t coded)> observer) = 0;
};

class BlockEncoder : public BlockStreamWriter {
 public:
  explicit BlockEncoder(ByteWriter& output);
  ~BlockEncoder() override;
  BlockEncoder(const BlockEncoder&) = delete;
  BlockEncoder& operator=(const BlockEncoder&) = delete;

  // Ends the current block, writes the new block's header and starts its
  // coder, with `workers` as in BlockStreamWriter.
  IoResult<void> start_block(CodecSpec spec, std::uint32_t workers = 0) override;
  // Feeds the current block; without one: "no block started".
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  // Ends the coder, writes the pending frame and the 0 length. No-op without a block.
  IoResult<void> finish_block();
  // finish_block(), then the 0x00 end byte.
  IoResult<void> finish_block_stream() override;

  bool in_block() const { return coder_ != nullptr; }
  // Coded here means handed to the block's coder, which takes it at once.
  void observe_coded(std::function<void(std::uint64_t coded)> observer) override { observer_ = std::move(observer); }

 private:
  class FrameWriter;
  ByteWriter& output_;
  std::unique_ptr<FrameWriter> frames_;
  std::unique_ptr<Compressor> coder_;
  std::function<void(std::uint64_t)> observer_;
  std::uint64_t handed_ = 0;
};

}  // namespace quobra
