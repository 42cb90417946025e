#pragma once
// The pieces of reading one engine-2 block, apart from the reader that walks
// the block stream: the header after the type byte, the frame reader, and
// the coder that turns the frames back into the block's content. The
// sequential block reader and the read-ahead that decodes several blocks at
// once on worker threads are built from the same pieces, so both accept and
// refuse exactly the same bytes with the same errors. Each object belongs to
// one thread at a time.

#include <cstdint>
#include <memory>

#include "engine/block_format.h"
#include "engine/codec_spec.h"
#include "util/byte_stream.h"

namespace quobra {

// A block header whose parameters were checked.
struct BlockHeader {
  std::uint8_t type = 0;  // kBlockZstd, kBlockLzma2 or kBlockPpmd
  CodecSpec codec = kNoBlockCodec;
};

// Reads the rest of the header after a type byte other than kBlockEnd.
// InvalidData for an unknown type or parameters out of range.
IoResult<BlockHeader> read_block_header(std::uint8_t type, ByteReader& input);

// The frames of one block: [u32 length][bytes] ... [u32 0]. Borrows input.
// read() gives the frames' bytes and 0 after the terminating length.
class BlockFrameReader final : public ByteReader {
 public:
  explicit BlockFrameReader(ByteReader& input) : input_(input) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  ByteReader& input_;
  std::uint32_t left_ = 0;
  bool ended_ = false;
};

// One block's coder over its frames (borrowed; they must outlive it).
// read() returns 0 once the coded content is complete. Bytes decoded before
// a failure are handed out first and the failure comes with the next call,
// so what a reader receives before an error never depends on the sizes it
// asked for.
class BlockDecoder {
 public:
  virtual ~BlockDecoder() = default;
  virtual IoResult<std::size_t> read(std::span<std::uint8_t> out) = 0;
  // Input taken from the frames but not used by the coder once it is complete.
  virtual bool has_leftover_input() const { return false; }
};

// Starts the coder of `header` (PPMd reads its four start bytes here).
IoResult<std::unique_ptr<BlockDecoder>> open_block_decoder(const BlockHeader& header, ByteReader& frames);

// Engine 1: concatenated Zstandard frames until source ends.
IoResult<std::unique_ptr<BlockDecoder>> open_zstd_stream_decoder(ByteReader& source);

// After the coder reported the end of its content: nothing may remain in the
// block's frames ("unexpected data after the end of a compressed block").
// Reads the frames up to their terminator.
IoResult<void> finish_block_frames(const BlockDecoder& decoder, ByteReader& frames);

// Memory a decoder of this coder holds while it runs, in bytes.
std::uint64_t block_decoder_memory(CodecSpec codec);

}  // namespace quobra
