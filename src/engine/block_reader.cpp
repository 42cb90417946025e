/*
 * Turns an archive's payload into its record stream by sending reads to the source its engine
 * needs: the raw input, one Zstandard decoder, a decoder for the current block, or a replacement
 * stream that took over the input. For blocks, the coder pulls from a frame reader, which pulls
 * from the input, so a block must be drained and its frames checked before the next header is
 * parsed. Errors other than Interrupted put the reader into a lasting bad state.
 */
#include "engine/block_reader.h"

#include "engine/block_decoder.h"

namespace quobra {

namespace {

IoError bad_state() { return IoError::invalid_data("block reader in a bad state"); }

}  // namespace

BlockReader::BlockReader(std::unique_ptr<ByteReader> input, PayloadEngine engine)
    : input_(std::move(input)), engine_(engine) {}
BlockReader::~BlockReader() {
  // Borrowers go first: the decoder reads from frames_, or from input_ for engine 1, and frames_
  // reads from input_.
  decoder_.reset();
  frames_.reset();
  ahead_.reset();
}

IoResult<std::unique_ptr<BlockReader>> BlockReader::create(std::unique_ptr<ByteReader> input, PayloadEngine engine) {
  std::unique_ptr<BlockReader> reader(new BlockReader(std::move(input), engine));
  if (engine == PayloadEngine::ZstdStream) {
    auto decoder = open_zstd_stream_decoder(*reader->input_);
    if (!decoder) return io_fail(decoder.error());
    reader->decoder_ = std::move(*decoder);
  }
  return reader;
}

bool BlockReader::decode_blocks_with(const BlockStreamFactory& make) {
  // The handover moves input_ away, so it is refused once a block was begun or the end was seen.
  if (engine_ != PayloadEngine::Blocks || ahead_ || decoder_ || ended_ || bad_state_ || blocks_started_ != 0)
    return false;
  ahead_ = make(std::move(input_));
  return true;
}

IoResult<std::size_t> BlockReader::read(std::span<std::uint8_t> out) {
  // Nothing was taken from the stream, so the reader stays as it was.
  if (cancel_ && cancel_->load(std::memory_order_relaxed)) return io_fail(IoError::cancelled());
  if (bad_state_) return io_fail(bad_state());
  if (out.empty()) return 0;
  IoResult<std::size_t> result = engine_ == PayloadEngine::Stored     ? input_->read(out)
                                 : engine_ == PayloadEngine::ZstdStream ? decoder_->read(out)
                                 : ahead_                               ? ahead_->read(out)
                                                                        : read_blocks(out);
  if (!result && result.error().kind() != IoErrorKind::Interrupted) bad_state_ = true;
  if (result && *result > 0 && observer_) observer_(*result);
  return result;
}

IoResult<void> BlockReader::start_next_block(bool& ended) {
  std::uint8_t type = 0;
  if (auto got = input_->read_exact({&type, 1}); !got) return io_fail(got.error());
  if (type == kBlockEnd) {
    ended = true;
    return {};
  }
  // Counted before the parameters are checked, so a known type with a bad header still counts and
  // an unknown type does not.
  if (type == kBlockZstd || type == kBlockLzma2 || type == kBlockPpmd) ++blocks_started_;
  auto header = read_block_header(type, *input_);
  if (!header) return io_fail(header.error());
  frames_ = std::make_unique<BlockFrameReader>(*input_);
  auto decoder = open_block_decoder(*header, *frames_);
  if (!decoder) return io_fail(decoder.error());
  decoder_ = std::move(*decoder);
  current_codec_ = header->codec;
  return {};
}

IoResult<std::size_t> BlockReader::read_blocks(std::span<std::uint8_t> out) {
  // A 0 from the decoder ends one block, not the payload. Looping on to the next header keeps an
  // empty block from looking like the end.
  for (;;) {
    if (ended_) return 0;
    if (!decoder_) {
      if (auto started = start_next_block(ended_); !started) return io_fail(started.error());
      continue;
    }
    auto got = decoder_->read(out);
    if (!got) return got;
    if (*got > 0) return got;
    // The block is complete: nothing may remain in its frames.
    auto finished = finish_block_frames(*decoder_, *frames_);
    decoder_.reset();
    if (!finished) return io_fail(finished.error());
    frames_.reset();
  }
}

}  // namespace quobra
