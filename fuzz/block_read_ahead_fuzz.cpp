// Arbitrary block-stream bytes read twice, by the sequential block reader
// and by the read-ahead with two decoders, in the same odd piece sizes: both
// must hand out the same bytes, from the same block and coder, and end with
// the same error (or the same clean end). How a block's bytes are cut into
// reads may differ (the sequential reader stops at each frame of a block,
// the read-ahead hands out what the block has decoded), so the blocks are
// compared as runs of bytes, not read by read. The decoded length is capped, so a
// stream that expands hugely ends the run instead of filling memory.
#include <algorithm>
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
  struct Run {
    std::uint32_t block;
    quobra::CodecSpec codec;
    std::size_t bytes;
    friend bool operator==(const Run&, const Run&) = default;
  };
  std::vector<Run> blocks;  // the bytes handed out, by block and coder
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
    const std::uint32_t block = reader.blocks_started();
    const quobra::CodecSpec codec = reader.current_codec();
    if (!r.blocks.empty() && r.blocks.back().block == block && r.blocks.back().codec == codec)
      r.blocks.back().bytes += *got;
    else
      r.blocks.push_back({block, codec, *got});
  }
  r.ending = "cap";
  r.bytes.resize(kMaxOutput);
  // The last read may pass the cap by a different amount in each reader.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < r.blocks.size(); ++i) {
    if (kept + r.blocks[i].bytes >= kMaxOutput) {
      r.blocks[i].bytes = kMaxOutput - kept;
      r.blocks.resize(i + 1);
      break;
    }
    kept += r.blocks[i].bytes;
  }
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
  if (one.ending != two.ending) std::abort();
  if (one.ending == "end" || one.ending == "cap") {
    if (one.bytes != two.bytes || one.blocks != two.blocks) std::abort();
    return 0;
  }
  // Before a damaged block's error a decoder hands out what it had decoded,
  // and how much that is depends on the size of the reads that reach it
  // (the read-ahead decodes a block in pieces of its own): one reader's
  // bytes lead up to the other's, in the same blocks and coders. Neither is
  // ever kept, since the error ends the entry.
  const Reading& shorter = one.bytes.size() <= two.bytes.size() ? one : two;
  const Reading& longer = &shorter == &one ? two : one;
  if (!std::equal(shorter.bytes.begin(), shorter.bytes.end(), longer.bytes.begin())) std::abort();
  for (std::size_t i = 0; i < shorter.blocks.size() && i < longer.blocks.size(); ++i)
    if (shorter.blocks[i].block != longer.blocks[i].block || !(shorter.blocks[i].codec == longer.blocks[i].codec))
      std::abort();
  return 0;
}
