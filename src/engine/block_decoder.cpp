#include "engine/block_decoder.h"

#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/lzma2_options.h"
#include "engine/ppmd_reader.h"
#include "util/le_bytes.h"

namespace quobra {

namespace {

// Holds a coder failure back until the bytes decoded before it were read.
class DeferredFailure {
 public:
  // The bytes of this call go out; the failure waits for the next call.
  IoResult<std::size_t> report(std::size_t produced, IoError error) {
    if (produced == 0) return io_fail(std::move(error));
    pending_ = std::move(error);
    return produced;
  }
  std::optional<IoError> take() {
    std::optional<IoError> error = std::move(pending_);
    pending_.reset();
    return error;
  }

 private:
  std::optional<IoError> pending_;
};

// Decodes into a buffer of its own and serves reads from it: the library
// keeps back what it produced in a call that fails (a checksum at a frame's
// end), so what comes out before a failure must not depend on the sizes
// readers ask for.
class ZstdDecoder final : public BlockDecoder {
 public:
  explicit ZstdDecoder(ByteReader& source)
      : source_(source), in_buffer_(ZSTD_DStreamInSize()), out_buffer_(ZSTD_DStreamOutSize()) {}
  ~ZstdDecoder() override { ZSTD_freeDCtx(ctx_); }
  IoResult<void> init() {
    ctx_ = ZSTD_createDCtx();
    if (!ctx_) return io_fail(IoError::other("cannot allocate the Zstandard decoder"));
    return {};
  }
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return 0;
    if (out_pos_ == out_len_) {
      if (auto failed = deferred_.take()) return io_fail(std::move(*failed));
      if (done_) return 0;
      auto filled = fill();
      if (!filled) return io_fail(filled.error());
      if (*filled == 0) return 0;
    }
    const std::size_t n = std::min(out.size(), out_len_ - out_pos_);
    std::copy_n(out_buffer_.data() + out_pos_, n, out.data());
    out_pos_ += n;
    return n;
  }

 private:
  IoResult<std::size_t> fill() {
    out_pos_ = out_len_ = 0;
    for (;;) {
      if (in_.pos == in_.size && !output_was_full_) {
        auto got = source_.read(in_buffer_);
        if (!got) return io_fail(got.error());
        if (*got == 0) {
          done_ = true;
          if (in_frame_) return io_fail(IoError::unexpected_eof("incomplete frame"));
          return 0;
        }
        in_ = {in_buffer_.data(), *got, 0};
      }
      ZSTD_outBuffer output{out_buffer_.data(), out_buffer_.size(), 0};
      std::size_t in_before = in_.pos;
      std::size_t ret = ZSTD_decompressStream(ctx_, &output, &in_);
      if (ZSTD_isError(ret)) {
        done_ = true;
        out_len_ = output.pos;
        return deferred_.report(output.pos, IoError::other(ZSTD_getErrorName(ret)));
      }
      // A call without progress says nothing about the frame (after a frame's
      // end it hints at the next header).
      if (in_.pos != in_before || output.pos > 0) in_frame_ = ret != 0;
      output_was_full_ = output.pos == output.size;
      if (output.pos > 0) {
        out_len_ = output.pos;
        return output.pos;
      }
    }
  }

  ByteReader& source_;
  ZSTD_DCtx* ctx_ = nullptr;
  std::vector<std::uint8_t> in_buffer_;
  std::vector<std::uint8_t> out_buffer_;
  std::size_t out_pos_ = 0, out_len_ = 0;
  ZSTD_inBuffer in_{nullptr, 0, 0};
  bool in_frame_ = false;
  bool output_was_full_ = false;
  bool done_ = false;
  DeferredFailure deferred_;
};

class Lzma2Decoder final : public BlockDecoder {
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
    if (auto failed = deferred_.take()) return io_fail(std::move(*failed));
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
      done_ = true;
      if (ret == LZMA_BUF_ERROR) {
        if (input_ended_) return io_fail(IoError::unexpected_eof("premature eof"));
        return io_fail(IoError::invalid_data("corrupt xz stream"));
      }
      return deferred_.report(produced, IoError::invalid_data(lzma_error_text(ret)));
    }
  }
  bool has_leftover_input() const override { return stream_.avail_in > 0; }

 private:
  ByteReader& source_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> in_buffer_;
  bool input_ended_ = false;
  bool done_ = false;
  DeferredFailure deferred_;
};

class PpmdDecoder final : public BlockDecoder {
 public:
  explicit PpmdDecoder(std::unique_ptr<PpmdStreamReader> stream) : stream_(std::move(stream)) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override { return stream_->read(out); }
  bool has_leftover_input() const override { return stream_->has_unused_input(); }

 private:
  std::unique_ptr<PpmdStreamReader> stream_;
};

IoError data_after_block() { return IoError::invalid_data("unexpected data after the end of a compressed block"); }

}  // namespace

IoResult<std::size_t> BlockFrameReader::read(std::span<std::uint8_t> out) {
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

IoResult<BlockHeader> read_block_header(std::uint8_t type, ByteReader& input) {
  if (type == kBlockZstd) return BlockHeader{type, kReadZstdCodec};
  if (type == kBlockLzma2) {
    std::uint8_t h[7];
    if (auto got = input.read_exact(h); !got) return io_fail(got.error());
    std::uint32_t dictionary = get_le<std::uint32_t>(h);
    std::uint8_t lc = h[4], lp = h[5], pb = h[6];
    if (pb > 4 || lc > 4 || lp > 4 || lc + lp > 4 || dictionary < kMinLzmaDictionary || dictionary > kMaxLzmaDictionary)
      return io_fail(IoError::invalid_data("invalid LZMA2 parameters (damaged archive)"));
    return BlockHeader{type, lzma2_codec(dictionary, lc, lp, pb)};
  }
  if (type == kBlockPpmd) {
    std::uint8_t h[6];
    if (auto got = input.read_exact(h); !got) return io_fail(got.error());
    std::uint8_t order = h[0];
    std::uint32_t memory = get_le<std::uint32_t>(std::span<const std::uint8_t>(h + 1, 4));
    if (order < 2 || order > 16 || memory < kMinPpmdMemoryRead || memory > kMaxPpmdMemoryRead || h[5] != 0)
      return io_fail(IoError::invalid_data("invalid PPMd parameters (damaged archive)"));
    return BlockHeader{type, ppmd_codec(order, memory)};
  }
  return io_fail(IoError::invalid_data("unknown compression engine (archive made by a newer quobra?)"));
}

IoResult<std::unique_ptr<BlockDecoder>> open_zstd_stream_decoder(ByteReader& source) {
  auto decoder = std::make_unique<ZstdDecoder>(source);
  if (auto ok = decoder->init(); !ok) return io_fail(ok.error());
  return std::unique_ptr<BlockDecoder>(std::move(decoder));
}

IoResult<std::unique_ptr<BlockDecoder>> open_block_decoder(const BlockHeader& header, ByteReader& frames) {
  const CodecSpec codec = header.codec;
  if (header.type == kBlockZstd) return open_zstd_stream_decoder(frames);
  if (header.type == kBlockLzma2) {
    auto decoder = std::make_unique<Lzma2Decoder>(frames);
    if (auto ok = decoder->init(codec_value(codec), codec_byte(codec, 1), codec_byte(codec, 2), codec_byte(codec, 3));
        !ok)
      return io_fail(ok.error());
    return std::unique_ptr<BlockDecoder>(std::move(decoder));
  }
  auto stream = PpmdStreamReader::open(frames, codec_byte(codec, 1), codec_value(codec));
  if (!stream) return io_fail(stream.error());
  return std::unique_ptr<BlockDecoder>(std::make_unique<PpmdDecoder>(std::move(*stream)));
}

IoResult<void> finish_block_frames(const BlockDecoder& decoder, ByteReader& frames) {
  if (decoder.has_leftover_input()) return io_fail(data_after_block());
  std::uint8_t drain[kDrainBufferSize];
  for (;;) {
    auto left = frames.read(drain);
    if (!left) {
      if (left.error().kind() == IoErrorKind::Interrupted) continue;
      return io_fail(left.error());
    }
    if (*left == 0) return {};
    return io_fail(data_after_block());
  }
}

std::uint64_t block_decoder_memory(CodecSpec codec) {
  switch (codec_method(codec)) {
    case 0: return std::uint64_t{1} << 27;  // the largest window a Zstandard block may use
    case 1: {
      auto options = configure_lzma2(codec_value(codec), codec_byte(codec, 1), codec_byte(codec, 2),
                                     codec_byte(codec, 3), false);
      if (!options) return codec_value(codec);
      lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &*options}, {LZMA_VLI_UNKNOWN, nullptr}};
      const std::uint64_t usage = lzma_raw_decoder_memusage(filters);
      return usage == UINT64_MAX ? codec_value(codec) : usage;
    }
    default: return codec_value(codec);
  }
}

}  // namespace quobra
