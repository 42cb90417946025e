/*
 * Turns packed codec specs and plain bytes into a block stream. Input goes from write_all to the
 * current coder, whose output lands in a FrameWriter that cuts it into length-prefixed frames for
 * the borrowed output. Starting a block first finishes the one before it, so a caller alternates
 * start_block and write_all and ends with a single finish_block_stream.
 */
#include "engine/block_writer.h"

#include "engine/block_format.h"
#include "engine/lzma2_options.h"
#include "engine/ppmd_writer.h"
#include "util/le_bytes.h"

namespace quobra {

std::vector<std::uint8_t> write_block_header(CodecSpec spec) {
  std::vector<std::uint8_t> h;
  switch (codec_method(spec)) {
    case 0:
      // The tag is the whole header: the level is not stored, so a reader cannot get it back.
      h.push_back(kBlockZstd);
      break;
    case 1:
      h.push_back(kBlockLzma2);
      // The dictionary comes first, little-endian. kEndBlockCodec, for example, gives 2, then 00
      // 00 10 00, then 3, 0, 2.
      put_le<std::uint32_t>(h, codec_value(spec));
      h.push_back(codec_byte(spec, 1));
      h.push_back(codec_byte(spec, 2));
      h.push_back(codec_byte(spec, 3));
      break;
    default:
      h.push_back(kBlockPpmd);
      h.push_back(codec_byte(spec, 1));
      put_le<std::uint32_t>(h, codec_value(spec));
      h.push_back(0);
      break;
  }
  return h;
}

std::uint64_t block_encoder_memory(CodecSpec spec) {
  switch (codec_method(spec)) {
    case 0: return 0;
    case 1: {
      auto lzma = configure_lzma2(codec_value(spec), codec_byte(spec, 1), codec_byte(spec, 2), codec_byte(spec, 3),
                                  true);
      if (!lzma) return 0;
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &*lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
      // liblzma answers UINT64_MAX for a filter chain it does not support. That is no size, so it
      // becomes 0, as do refused options above.
      const std::uint64_t usage = lzma_raw_encoder_memusage(filters);
      return usage == UINT64_MAX ? 0 : usage;
    }
    default: return codec_value(spec);
  }
}

// Collects coder output and writes it as frames of exactly kFrameSize bytes.
class BlockEncoder::FrameWriter : public ByteWriter {
 public:
  explicit FrameWriter(ByteWriter& output) : output_(output) { buffer_.reserve(kFrameSize); }
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    while (!data.empty()) {
      // Takes only what still fits. With 262,000 bytes held and 1,000 arriving, 144 complete a
      // frame and 856 stay for the next one.
      std::size_t n = std::min(data.size(), kFrameSize - buffer_.size());
      buffer_.insert(buffer_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      data = data.subspan(n);
      if (buffer_.size() == kFrameSize) {
        if (auto put = emit(); !put) return put;
      }
    }
    return {};
  }
  // The last, shorter frame (none when empty), then the 0 length.
  IoResult<void> end() {
    // An empty frame would be written as length 0, which a reader takes for the end of the block.
    if (!buffer_.empty()) {
      if (auto put = emit(); !put) return put;
    }
    std::uint8_t zero[4] = {0, 0, 0, 0};
    return output_.write_all(zero);
  }

 private:
  IoResult<void> emit() {
    std::vector<std::uint8_t> len;
    put_le<std::uint32_t>(len, static_cast<std::uint32_t>(buffer_.size()));
    if (auto put = output_.write_all(len); !put) return put;
    if (auto put = output_.write_all(buffer_); !put) return put;
    buffer_.clear();
    return {};
  }
  ByteWriter& output_;
  std::vector<std::uint8_t> buffer_;
};

BlockEncoder::BlockEncoder(ByteWriter& output) : output_(output) {}
// Defined here because unique_ptr needs the complete FrameWriter to delete it. An open block is
// not finished, so its pending bytes are dropped.
BlockEncoder::~BlockEncoder() = default;

IoResult<void> BlockEncoder::start_block(CodecSpec spec, std::uint32_t workers) {
  // The old coder's tail and 0 length must be in the output before the new header.
  if (auto done = finish_block(); !done) return done;
  if (auto put = output_.write_all(write_block_header(spec)); !put) return put;
  frames_ = std::make_unique<FrameWriter>(output_);
  switch (codec_method(spec)) {
    case 0: {
      // The cast brings back negative levels: -1 is packed as 0xFFFFFFFF.
      auto c = ZstdCompressor::create(static_cast<std::int32_t>(codec_value(spec)));
      if (!c) return io_fail(c.error());
      if (workers > 0) {
        if (auto set = (*c)->set_workers(workers); !set) return set;
      }
      // Set only once everything has succeeded, so after a failed start in_block() is false and
      // write_all refuses data.
      coder_ = std::move(*c);
      return {};
    }
    case 1: {
      auto c = Lzma2Compressor::create(codec_value(spec), codec_byte(spec, 1), codec_byte(spec, 2), codec_byte(spec, 3));
      if (!c) return io_fail(c.error());
      coder_ = std::move(*c);
      return {};
    }
    default: {
      auto c = PpmdCompressor::create(codec_byte(spec, 1), codec_value(spec));
      if (!c) return io_fail(c.error());
      coder_ = std::move(*c);
      return {};
    }
  }
}

IoResult<void> BlockEncoder::write_all(std::span<const std::uint8_t> data) {
  if (!coder_) return io_fail(IoError::other("no block started"));
  auto put = coder_->write(data, *frames_);
  if (put) {
    // Counts input bytes across all blocks and is not reset by start_block.
    handed_ += data.size();
    if (observer_) observer_(handed_);
  }
  return put;
}

IoResult<void> BlockEncoder::finish_block() {
  if (!coder_) return {};
  // Taken out first, so a failed finish leaves no block and a repeated call does not finish the
  // same coder twice.
  auto coder = std::move(coder_);
  if (auto done = coder->finish(*frames_); !done) return done;
  auto ended = frames_->end();
  frames_.reset();
  return ended;
}

IoResult<void> BlockEncoder::finish_block_stream() {
  if (auto done = finish_block(); !done) return done;
  std::uint8_t end = kBlockEnd;
  return output_.write_all({&end, 1});
}

}  // namespace quobra
