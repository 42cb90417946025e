// Arbitrary block-stream bytes read twice, by the sequential block reader
// and by the read-ahead with two decoders, in the same odd piece sizes: both
// must hand out the same bytes, from the same block and coder, and end with
// the same error (or the same clean end). The decoded length is capped, so a
// stream that expands hugely ends the run instead of filling memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_reader.h"
#include "parallel_read/block_read_ahead.h"
#include "util/memory_streams.h"

namespace {

constexpr std::size_t kMaxOutput = 4 << 20;

struct Reading {
  std::vector<std::uint8_t> bytes;
  std::string ending;  // the error's kind and text, or "end"
  std::vector<std::pair<std::uint32_t, quobra::CodecSpec>> blocks;  // after each read
};

Reading read_all(quobra::BlockStream& reader) {
  Reading r;
  std::vector<std::uint8_t> buffer(8192);
  while (r.bytes.size() < kMaxOutput) {
    const std::size_t want = 1 + (r.bytes.size() * 7919) % buffer.size();
    auto got = reader.read(std::span(buffer).first(want));
    if (!got) {
      r.ending = std::to_string(static_cast<int>(got.error().kind())) + " " + got.error().message();
      return r;
    }
    if (*got == 0) {
      r.ending = "end";
      return r;
    }
    r.bytes.insert(r.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    r.blocks.emplace_back(reader.blocks_started(), reader.current_codec());
  }
  r.ending = "cap";
  r.bytes.resize(kMaxOutput);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> payload(data, size);
  auto sequential = quobra::BlockReader::create(std::make_unique<quobra::SpanReader>(payload),
                                                quobra::PayloadEngine::Blocks);
  if (!sequential) return 0;
  const Reading one = read_all(**sequential);

  std::unique_ptr<quobra::ByteReader> input = std::make_unique<quobra::SpanReader>(payload);
  auto ahead = quobra::start_block_read_ahead(input, 2);
  if (!ahead) return 0;
  const Reading two = read_all(*ahead);
  if (one.bytes != two.bytes || one.ending != two.ending || one.blocks != two.blocks) std::abort();
  return 0;
}
