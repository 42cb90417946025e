// Feeds arbitrary bytes to the PPMd decoder as a coded stream, and codes the
// same bytes with the encoder to check that they read back equal. The work
// is bounded by the output: at most 1 MiB is decoded per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/ppmd_reader.h"
#include "engine/ppmd_writer.h"
#include "util/memory_streams.h"

namespace {



constexpr std::uint32_t kMemories[4] = {65536, 1 << 18, 1 << 20, 1 << 22};
constexpr std::size_t kMaxOutput = 1 << 20;

std::vector<std::uint8_t> decode_all(std::span<const std::uint8_t> coded, unsigned order, std::uint32_t memory,
                                     bool& ok) {
  std::vector<std::uint8_t> out;
  quobra::SpanReader in(coded);
  auto reader = quobra::PpmdStreamReader::open(in, order, memory);
  ok = false;
  if (!reader) return out;
  std::uint8_t chunk[4096];
  while (out.size() < kMaxOutput) {
    auto got = (*reader)->read(chunk);
    if (!got) return out;
    if (*got == 0) {
      ok = true;
      return out;
    }
    out.insert(out.end(), chunk, chunk + *got);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned order = 2 + data[0] % 15;
  const std::uint32_t memory = kMemories[(data[0] >> 4) & 3];
  std::span<const std::uint8_t> rest(data + 1, size - 1);

  bool ok = false;
  decode_all(rest, order, memory, ok);

  auto coder = quobra::PpmdCompressor::create(order, memory);
  if (!coder) return 0;
  quobra::VectorWriter coded;
  if (!(*coder)->write(rest, coded) || !(*coder)->finish(coded)) __builtin_trap();
  auto back = decode_all(coded.bytes, order, memory, ok);
  if (!ok || back.size() != rest.size() || !std::equal(back.begin(), back.end(), rest.begin())) __builtin_trap();
  return 0;
}
