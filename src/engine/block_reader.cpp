#include "engine/block_reader.h"

#include <lzma.h>
#include <zstd.h>

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "engine/lzma2_options.h"
#include "engine/ppmd_reader.h"
#include "util/le_bytes.h"

namespace quobra {

// One block's (or, for engine 1, the whole stream's) decoder. read() returns
// 0 once the coded data is complete.
class BlockDecoder {
 public:
  virtual ~BlockDecoder() = default;
  virtual IoResult<std::size_t> read(std::span<std::uint8_t> out) = 0;
  // Input taken from the frames but not used by the coder once it is complete.
  virtual bool has_leftover_input() const { return false; }
};

namespace {

// The frames of one block: [u32 length][bytes] ... [u32 0].
class FrameReader : public ByteReader {
 public:
  explicit FrameReader(ByteReader& input) : input_(input) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return 0;
    if (left_ == 0) {
      if (ended_) return 0;
      std::uint8_t len[4];
      if (auto got = input_.read_exact(len); !got) return io_fail(got.error());
      std::uint32_t n = get_le<std::uint32_t>(len);
      if (n == 0) {
        ended_ = true;
        return 0;
      }
      if (n > kMaxFrameLength) return io_fail(IoError::invalid_data("compressed block frame is too large (damaged archive)"));
      left_ = n;
    }
    std::size_t want = std::min<std::size_t>(out.size(), left_);
    auto got = input_.read(out.first(want));
    if (!got) return io_fail(got.error());
    if (*got == 0) return io_fail(IoError::unexpected_eof("archive is truncated"));
    left_ -= static_cast<std::uint32_t>(*got);
    return *got;
  }
  bool at_frame_boundary() const { return left_ == 0; }

 private:
  ByteReader& input_;
  std::uint32_t left_ = 0;
  bool ended_ = false;
};

class ZstdDecoder : public BlockDecoder {
 public:
  explicit ZstdDecoder(ByteReader& source) : source_(source), in_buffer_(ZSTD_DStreamInSize()) {}
  ~ZstdDecoder() override { ZSTD_freeDCtx(ctx_); }
  IoResult<void> init() {
    ctx_ = ZSTD_createDCtx();
    if (!ctx_) return io_fail(IoError::other("cannot allocate the Zstandard decoder"));
    return {};
  }
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    if (done_ || out.empty()) return 0;
    for (;;) {
      if (in_.pos == in_.size && !output_was_full_) {
        auto got = source_.read(in_buffer_);
        if (!got) return io_fail(got.error());
        if (*got == 0) {
          if (in_frame_) return io_fail(IoError::unexpected_eof("incomplete frame"));
          done_ = true;
          return 0;
        }
        in_ = {in_buffer_.data(), *got, 0};
      }
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      std::size_t in_before = in_.pos;
      std::size_t ret = ZSTD_decompressStream(ctx_, &output, &in_);
      if (ZSTD_isError(ret)) return io_fail(IoError::other(ZSTD_getErrorName(ret)));
      // A call without progress says nothing about the frame (after a frame's
      // end it hints at the next header).
      if (in_.pos != in_before || output.pos > 0) in_frame_ = ret != 0;
      output_was_full_ = output.pos == output.size;
      if (output.pos > 0) return output.pos;
    }
  }

 private:
  ByteReader& source_;
  ZSTD_DCtx* ctx_ = nullptr;
  std::vector<std::uint8_t> in_buffer_;
  ZSTD_inBuffer in_{nullptr, 0, 0};
  bool in_frame_ = false;
  bool output_was_full_ = false;
  bool done_ = false;
};

class Lzma2Decoder : public BlockDecoder {
 public:
  explicit Lzma2Decoder(ByteReader& source) : source_(source), in_buffer_(kLzmaInputBufferSize) {}
  ~Lzma2Decoder() override { lzma_end(&stream_); }
  IoResult<void> init(std::uint32_t dictionary, std::uint8_t lc, std::uint8_t lp, std::uint8_t pb) {
    auto options = configure_lzma2(dictionary, lc, lp, pb, false);
    if (!options) return io_fail(IoError::invalid_data(options.error().message()));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &*options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret ret = lzma_raw_decoder(&stream_, filters);
    if (ret != LZMA_OK) return io_fail(IoError::invalid_data(lzma_error_text(ret)));
    return {};
  }
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    if (done_ || out.empty()) return 0;
    for (;;) {
      if (stream_.avail_in == 0 && !input_ended_) {
        auto got = source_.read(in_buffer_);
        if (!got) return io_fail(got.error());
        if (*got == 0) input_ended_ = true;
        stream_.next_in = in_buffer_.data();
        stream_.avail_in = *got;
      }
      stream_.next_out = out.data();
      stream_.avail_out = out.size();
      std::size_t in_before = stream_.avail_in;
      lzma_ret ret = lzma_code(&stream_, input_ended_ ? LZMA_FINISH : LZMA_RUN);
      std::size_t produced = out.size() - stream_.avail_out;
      bool progress = produced > 0 || stream_.avail_in != in_before;
      if (ret == LZMA_STREAM_END) {
        done_ = true;
        return produced;
      }
      if (ret == LZMA_OK || (ret == LZMA_BUF_ERROR && progress)) {
        if (produced > 0) return produced;
        continue;
      }
      if (ret == LZMA_BUF_ERROR) {
        if (input_ended_) return io_fail(IoError::unexpected_eof("premature eof"));
        return io_fail(IoError::invalid_data("corrupt xz stream"));
      }
      return io_fail(IoError::invalid_data(lzma_error_text(ret)));
    }
  }

 private:
  bool has_leftover_input() const override { return stream_.avail_in > 0; }

 private:
  ByteReader& source_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> in_buffer_;
  bool input_ended_ = false;
  bool done_ = false;
};

class PpmdDecoder : public BlockDecoder {
 public:
  explicit PpmdDecoder(std::unique_ptr<PpmdStreamReader> stream) : stream_(std::move(stream)) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override { return stream_->read(out); }
  bool has_leftover_input() const override { return stream_->has_unused_input(); }

 private:
  std::unique_ptr<PpmdStreamReader> stream_;
};

IoError bad_state() { return IoError::invalid_data("block reader in a bad state"); }

}  // namespace

BlockReader::BlockReader(std::unique_ptr<ByteReader> input, PayloadEngine engine)
    : input_(std::move(input)), engine_(engine) {}
BlockReader::~BlockReader() {
  decoder_.reset();
  frames_.reset();
}

IoResult<std::unique_ptr<BlockReader>> BlockReader::create(std::unique_ptr<ByteReader> input, PayloadEngine engine) {
  std::unique_ptr<BlockReader> reader(new BlockReader(std::move(input), engine));
  if (engine == PayloadEngine::ZstdStream) {
    auto decoder = std::make_unique<ZstdDecoder>(*reader->input_);
    if (auto ok = decoder->init(); !ok) return io_fail(ok.error());
    reader->decoder_ = std::move(decoder);
  }
  return reader;
}

IoResult<std::size_t> BlockReader::read(std::span<std::uint8_t> out) {
  if (bad_state_) return io_fail(bad_state());
  if (out.empty()) return 0;
  IoResult<std::size_t> result = engine_ == PayloadEngine::Stored ? input_->read(out)
                                 : engine_ == PayloadEngine::ZstdStream ? decoder_->read(out)
                                                                        : read_blocks(out);
  if (!result && result.error().kind() != IoErrorKind::Interrupted) bad_state_ = true;
  return result;
}

IoResult<void> BlockReader::start_next_block(bool& ended) {
  std::uint8_t type = 0;
  if (auto got = input_->read_exact({&type, 1}); !got) return io_fail(got.error());
  if (type == kBlockEnd) {
    ended = true;
    return {};
  }
  if (type == kBlockZstd) {
    ++blocks_started_;
    auto owned_frames = std::make_unique<FrameReader>(*input_);
    FrameReader* frames = owned_frames.get();
    frames_ = std::move(owned_frames);
    auto decoder = std::make_unique<ZstdDecoder>(*frames);
    if (auto ok = decoder->init(); !ok) return io_fail(ok.error());
    decoder_ = std::move(decoder);
    current_codec_ = kReadZstdCodec;
    return {};
  }
  if (type == kBlockLzma2) {
    ++blocks_started_;
    std::uint8_t h[7];
    if (auto got = input_->read_exact(h); !got) return io_fail(got.error());
    std::uint32_t dictionary = get_le<std::uint32_t>(h);
    std::uint8_t lc = h[4], lp = h[5], pb = h[6];
    if (pb > 4 || lc > 4 || lp > 4 || lc + lp > 4 || dictionary < kMinLzmaDictionary || dictionary > kMaxLzmaDictionary)
      return io_fail(IoError::invalid_data("invalid LZMA2 parameters (damaged archive)"));
    auto owned_frames = std::make_unique<FrameReader>(*input_);
    FrameReader* frames = owned_frames.get();
    frames_ = std::move(owned_frames);
    auto decoder = std::make_unique<Lzma2Decoder>(*frames);
    if (auto ok = decoder->init(dictionary, lc, lp, pb); !ok) return io_fail(ok.error());
    decoder_ = std::move(decoder);
    current_codec_ = lzma2_codec(dictionary, lc, lp, pb);
    return {};
  }
  if (type == kBlockPpmd) {
    ++blocks_started_;
    std::uint8_t h[6];
    if (auto got = input_->read_exact(h); !got) return io_fail(got.error());
    std::uint8_t order = h[0];
    std::uint32_t memory = get_le<std::uint32_t>(std::span<const std::uint8_t>(h + 1, 4));
    if (order < 2 || order > 16 || memory < kMinPpmdMemoryRead || memory > kMaxPpmdMemoryRead || h[5] != 0)
      return io_fail(IoError::invalid_data("invalid PPMd parameters (damaged archive)"));
    auto owned_frames = std::make_unique<FrameReader>(*input_);
    FrameReader* frames = owned_frames.get();
    frames_ = std::move(owned_frames);
    auto stream = PpmdStreamReader::open(*frames, order, memory);
    if (!stream) return io_fail(stream.error());
    decoder_ = std::make_unique<PpmdDecoder>(std::move(*stream));
    current_codec_ = ppmd_codec(order, memory);
    return {};
  }
  return io_fail(IoError::invalid_data("unknown compression engine (archive made by a newer quobra?)"));
}

IoResult<std::size_t> BlockReader::read_blocks(std::span<std::uint8_t> out) {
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
    bool leftover = decoder_->has_leftover_input();
    decoder_.reset();
    if (leftover) return io_fail(IoError::invalid_data("unexpected data after the end of a compressed block"));
    std::uint8_t drain[kDrainBufferSize];
    for (;;) {
      auto left = frames_->read(drain);
      if (!left) {
        if (left.error().kind() == IoErrorKind::Interrupted) continue;
        return io_fail(left.error());
      }
      if (*left == 0) break;
      return io_fail(IoError::invalid_data("unexpected data after the end of a compressed block"));
    }
    frames_.reset();
  }
}

}  // namespace quobra
