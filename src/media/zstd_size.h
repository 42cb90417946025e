#pragma once
// Measures how large bytes become under Zstandard level 3 without keeping
// the compressed data: the trial's yardstick. One stream per instance; owns
// its compression context. Not copyable; one thread at a time.

#include <cstdint>
#include <span>
#include <vector>

#include "util/io_error.h"

struct ZSTD_CCtx_s;

namespace quobra {

class ZstdSizeCounter {
 public:
  ZstdSizeCounter();
  ~ZstdSizeCounter();
  ZstdSizeCounter(const ZstdSizeCounter&) = delete;
  ZstdSizeCounter& operator=(const ZstdSizeCounter&) = delete;

  IoResult<void> add(std::span<const std::uint8_t> bytes);
  // Ends the frame and returns its total size in bytes.
  IoResult<std::uint64_t> finish();

 private:
  ZSTD_CCtx_s* context_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t size_ = 0;
};

// The level-3 size of one buffer as a single stream.
IoResult<std::uint64_t> zstd3_size(std::span<const std::uint8_t> bytes);

}  // namespace quobra
