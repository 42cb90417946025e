/*
 * Feeds bytes through a streaming Zstandard compressor and counts the output without keeping it:
 * each round overwrites one 32 KiB scratch buffer and adds the bytes produced to size_. Input may
 * arrive in several add calls, and finish then ends the frame and returns the sum.
 */
#include "media/zstd_size.h"

#include <zstd.h>

#include <string>

namespace quobra {
namespace {

IoError zstd_error(std::size_t code) {
  return IoError::other(std::string("Zstandard: ") + ZSTD_getErrorName(code));
}

}  // namespace

ZstdSizeCounter::ZstdSizeCounter() : context_(ZSTD_createCCtx()), buffer_(32 * 1024) {
  if (context_ != nullptr) ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, 3);
}

ZstdSizeCounter::~ZstdSizeCounter() { ZSTD_freeCCtx(context_); }

IoResult<void> ZstdSizeCounter::add(std::span<const std::uint8_t> bytes) {
  if (context_ == nullptr) return io_fail(IoError::other("Zstandard: out of memory"));
  ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
  // A call may stop early when the scratch buffer fills, so this repeats until the input is
  // consumed.
  while (in.pos < in.size) {
    ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
    const std::size_t rc = ZSTD_compressStream2(context_, &out, &in, ZSTD_e_continue);
    if (ZSTD_isError(rc)) return io_fail(zstd_error(rc));
    size_ += out.pos;
  }
  return {};
}

IoResult<std::uint64_t> ZstdSizeCounter::finish() {
  if (context_ == nullptr) return io_fail(IoError::other("Zstandard: out of memory"));
  ZSTD_inBuffer in{nullptr, 0, 0};
  for (;;) {
    ZSTD_outBuffer out{buffer_.data(), buffer_.size(), 0};
    const std::size_t rc = ZSTD_compressStream2(context_, &out, &in, ZSTD_e_end);
    if (ZSTD_isError(rc)) return io_fail(zstd_error(rc));
    size_ += out.pos;
    // Zero means the frame is fully flushed; a positive result means output is still waiting
    // inside the context.
    if (rc == 0) break;
  }
  return size_;
}

IoResult<std::uint64_t> zstd3_size(std::span<const std::uint8_t> bytes) {
  ZstdSizeCounter counter;
  if (auto r = counter.add(bytes); !r) return io_fail(r.error());
  return counter.finish();
}

}  // namespace quobra
