// Arbitrary payload bytes through the block reader: the first byte picks the
// engine (stored, one Zstandard stream, or the block stream) and the rest is
// decoded to its end or its first error. The decoded length is capped, so a
// valid stream that expands hugely ends the run instead of filling memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/block_reader.h"
#include "util/memory_streams.h"

namespace {

constexpr std::size_t kMaxOutput = 8 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto engine = static_cast<quobra::PayloadEngine>(data[0] % 3);
  auto reader = quobra::BlockReader::create(std::make_unique<quobra::SpanReader>(std::span(data + 1, size - 1)), engine);
  if (!reader) return 0;
  std::vector<std::uint8_t> buffer(8192);
  std::size_t total = 0;
  while (total < kMaxOutput) {
    // Odd piece sizes cross frame and block boundaries at every offset.
    const std::size_t want = 1 + (total * 7919) % buffer.size();
    auto got = (*reader)->read(std::span(buffer).first(want));
    if (!got || *got == 0) break;
    total += *got;
  }
  return 0;
}
