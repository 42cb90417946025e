#include "engine/compressor.h"

#include <lzma.h>
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameProgression, for the backlog
#include <zstd.h>

#include <system_error>
#include <thread>
#include <vector>

#include "engine/block_format.h"
#include "engine/lzma2_options.h"
#include "util/progress_state.h"

namespace quobra {

struct ZstdCompressor::State {
  ZSTD_CCtx* ctx = nullptr;
  std::vector<std::uint8_t> out_buffer = std::vector<std::uint8_t>(kCoderBufferSize);
  std::function<void(Backlog)> observer;
  std::uint32_t workers = 0;
  ~State() { ZSTD_freeCCtx(ctx); }
};

void ZstdCompressor::observe_backlog(std::function<void(Backlog)> observer) {
  if (state_) state_->observer = std::move(observer);
}

void ZstdCompressor::report_backlog() const {
  if (!state_ || !state_->observer) return;
  const ZSTD_frameProgression p = ZSTD_getFrameProgression(state_->ctx);
  Backlog backlog;
  backlog.input = p.ingested > p.consumed ? p.ingested - p.consumed : 0;
  backlog.output = p.produced > p.flushed ? p.produced - p.flushed : 0;
  state_->observer(backlog);
}

IoResult<std::unique_ptr<ZstdCompressor>> ZstdCompressor::create(std::int32_t level) {
  std::unique_ptr<ZstdCompressor> c(new ZstdCompressor());
  c->state_ = std::make_unique<State>();
  c->state_->ctx = ZSTD_createCCtx();
  if (!c->state_->ctx) return io_fail(IoError::other("cannot allocate the Zstandard encoder"));
  std::size_t ret = ZSTD_CCtx_setParameter(c->state_->ctx, ZSTD_c_compressionLevel, level);
  if (ZSTD_isError(ret)) return io_fail(IoError::other(ZSTD_getErrorName(ret)));
  ZSTD_CCtx_setParameter(c->state_->ctx, ZSTD_c_checksumFlag, 1);
  if (level >= 15) {
    ZSTD_CCtx_setParameter(c->state_->ctx, ZSTD_c_windowLog, 27);
    ZSTD_CCtx_setParameter(c->state_->ctx, ZSTD_c_enableLongDistanceMatching, 1);
  }
  return c;
}

// An encoder dropped before its end (a failure or a cancel) must not hold its
// owner back: freeing a threaded context waits for each worker's current job,
// which at the strongest levels is seconds of work. Such a context is freed on
// a thread of its own; its memory comes back when those jobs end. Should no
// thread start, the capture is freed here, as before.
ZstdCompressor::~ZstdCompressor() {
  if (!state_ || state_->workers == 0) return;
  try {
    std::thread([abandoned = std::move(state_)] {}).detach();
  } catch (const std::system_error&) {
  }
}

IoResult<void> ZstdCompressor::set_workers(std::uint32_t workers) {
  std::size_t ret = ZSTD_CCtx_setParameter(state_->ctx, ZSTD_c_nbWorkers, static_cast<int>(workers));
  if (ZSTD_isError(ret)) return io_fail(IoError::other(ZSTD_getErrorName(ret)));
  state_->workers = workers;
  return {};
}

IoResult<void> ZstdCompressor::write(std::span<const std::uint8_t> data, ByteWriter& out) {
  if (!state_) return io_fail(IoError::other("encoder is finished"));
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  while (in.pos < in.size) {
    ZSTD_outBuffer o{state_->out_buffer.data(), state_->out_buffer.size(), 0};
    std::size_t ret = ZSTD_compressStream2(state_->ctx, &o, &in, ZSTD_e_continue);
    if (ZSTD_isError(ret)) return io_fail(IoError::other(ZSTD_getErrorName(ret)));
    if (o.pos > 0) {
      if (auto put = out.write_all(std::span(state_->out_buffer).first(o.pos)); !put) return put;
    }
    // With its workers busy, the threaded encoder takes input only as their
    // jobs advance, so one buffer can stand for seconds of waiting at the
    // strongest levels: a cancel is seen between those waits, and what the
    // workers have coded meanwhile is told as it goes.
    report_backlog();
    if (CANCEL_REQUESTED.load(std::memory_order_relaxed)) return io_fail(IoError::cancelled());
  }
  // What the workers have finished goes out now, not when later input makes
  // room for it: the archive on disk follows the work, and the finished
  // output held here stays small. No block is ended early by this. A call
  // without input waits for the oldest job when it has nothing new, which
  // would leave one worker busy at a time: with workers, only what is ready
  // is taken.
  const bool threaded = state_->workers > 0;
  while (!threaded || ZSTD_toFlushNow(state_->ctx) > 0) {
    ZSTD_inBuffer none{nullptr, 0, 0};
    ZSTD_outBuffer o{state_->out_buffer.data(), state_->out_buffer.size(), 0};
    std::size_t ret = ZSTD_compressStream2(state_->ctx, &o, &none, ZSTD_e_continue);
    if (ZSTD_isError(ret)) return io_fail(IoError::other(ZSTD_getErrorName(ret)));
    if (o.pos > 0) {
      if (auto put = out.write_all(std::span(state_->out_buffer).first(o.pos)); !put) return put;
    }
    report_backlog();
    if (!threaded && o.pos < o.size) break;
  }
  return {};
}

IoResult<void> ZstdCompressor::finish(ByteWriter& out) {
  if (!state_) return io_fail(IoError::other("encoder is finished"));
  for (;;) {
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer o{state_->out_buffer.data(), state_->out_buffer.size(), 0};
    std::size_t ret = ZSTD_compressStream2(state_->ctx, &o, &in, ZSTD_e_end);
    if (ZSTD_isError(ret)) return io_fail(IoError::other(ZSTD_getErrorName(ret)));
    if (o.pos > 0) {
      if (auto put = out.write_all(std::span(state_->out_buffer).first(o.pos)); !put) return put;
    }
    if (ret == 0) break;
    if (CANCEL_REQUESTED.load(std::memory_order_relaxed)) return io_fail(IoError::cancelled());
    report_backlog();
  }
  if (state_->observer) state_->observer(Backlog{});
  state_.reset();
  return {};
}

struct Lzma2Compressor::State {
  lzma_stream stream = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> out_buffer = std::vector<std::uint8_t>(kCoderBufferSize);
  ~State() { lzma_end(&stream); }
};

IoResult<std::unique_ptr<Lzma2Compressor>> Lzma2Compressor::create(std::uint32_t dictionary, std::uint8_t lc,
                                                                   std::uint8_t lp, std::uint8_t pb) {
  auto options = configure_lzma2(dictionary, lc, lp, pb, true);
  if (!options) return io_fail(options.error());
  std::unique_ptr<Lzma2Compressor> c(new Lzma2Compressor());
  c->state_ = std::make_unique<State>();
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &*options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret ret = lzma_raw_encoder(&c->state_->stream, filters);
  if (ret != LZMA_OK) return io_fail(IoError::other(lzma_error_text(ret)));
  return c;
}

Lzma2Compressor::~Lzma2Compressor() = default;

IoResult<void> Lzma2Compressor::write(std::span<const std::uint8_t> data, ByteWriter& out) {
  if (!state_) return io_fail(IoError::other("encoder is finished"));
  lzma_stream& s = state_->stream;
  s.next_in = data.data();
  s.avail_in = data.size();
  while (s.avail_in > 0) {
    s.next_out = state_->out_buffer.data();
    s.avail_out = state_->out_buffer.size();
    lzma_ret ret = lzma_code(&s, LZMA_RUN);
    if (ret != LZMA_OK) return io_fail(IoError::other(lzma_error_text(ret)));
    std::size_t produced = state_->out_buffer.size() - s.avail_out;
    if (produced > 0) {
      if (auto put = out.write_all(std::span(state_->out_buffer).first(produced)); !put) return put;
    }
  }
  return {};
}

IoResult<void> Lzma2Compressor::finish(ByteWriter& out) {
  if (!state_) return io_fail(IoError::other("encoder is finished"));
  lzma_stream& s = state_->stream;
  s.next_in = nullptr;
  s.avail_in = 0;
  for (;;) {
    s.next_out = state_->out_buffer.data();
    s.avail_out = state_->out_buffer.size();
    lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    if (ret != LZMA_OK && ret != LZMA_STREAM_END) return io_fail(IoError::other(lzma_error_text(ret)));
    std::size_t produced = state_->out_buffer.size() - s.avail_out;
    if (produced > 0) {
      if (auto put = out.write_all(std::span(state_->out_buffer).first(produced)); !put) return put;
    }
    if (ret == LZMA_STREAM_END) break;
  }
  state_.reset();
  return {};
}

}  // namespace quobra
