// The read-ahead against the sequential block reader: the same bytes, the
// same block and coder behind every read, and the same error at the same
// point, whatever is damaged or cut; no deadlock when
// the memory budget admits one block at a time; and a reader dropped in the
// middle of a stream stops its threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/block_reader.h"
#include "engine/block_writer.h"
#include "engine/codec_spec.h"
#include "parallel_read/block_read_ahead.h"
#include "util/memory_streams.h"
#include "util/wait_for_tests.h"
#include "workers/memory_budget.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::wait_until;

Bytes text(std::uint32_t seed, std::size_t size) {
  Bytes out(size);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<std::uint8_t>("abcdefgh \n"[(x >> 27) % 10]);
  }
  return out;
}

// Blocks of every coder, each holding a different text; starts gets the
// offset of every block.
Bytes block_stream(std::vector<std::size_t>& starts, std::size_t block_size = 40000) {
  VectorWriter out;
  BlockEncoder blocks(out);
  const CodecSpec codecs[] = {lzma2_codec(1 << 20, 3, 0, 2), ppmd_codec(6, 1 << 24), zstd_codec(3),
                              lzma2_codec(1 << 20, 4, 0, 0), kEndBlockCodec};
  std::uint32_t seed = 1;
  for (CodecSpec codec : codecs) {
    starts.push_back(out.bytes.size());
    EXPECT_TRUE(blocks.start_block(codec));
    // The Zstandard block spans several of its decoder's output buffers.
    const std::size_t size = codec == kEndBlockCodec ? 9 : codec == zstd_codec(3) ? 8 * block_size : block_size;
    EXPECT_TRUE(blocks.write_all(text(seed++, size)));
    EXPECT_TRUE(blocks.finish_block());
  }
  EXPECT_TRUE(blocks.finish_block_stream());
  return out.bytes;
}

struct Reading {
  Bytes bytes;
  std::string ending;
  // After each read that entered a block: the blocks begun and its coder.
  std::vector<std::pair<std::uint32_t, CodecSpec>> blocks;
  bool operator==(const Reading&) const = default;
};

Reading read_all(BlockStream& reader) {
  Reading r;
  Bytes buffer(70000);
  for (;;) {
    // Odd sizes, from single bytes to whole chunks, cross every boundary.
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
    if (r.blocks.empty() || r.blocks.back().first != reader.blocks_started())
      r.blocks.emplace_back(reader.blocks_started(), reader.current_codec());
  }
}

Reading sequentially(const Bytes& payload) {
  auto reader = BlockReader::create(std::make_unique<SpanReader>(payload), PayloadEngine::Blocks);
  EXPECT_TRUE(reader);
  return read_all(**reader);
}

Reading ahead(const Bytes& payload, std::size_t decoders, std::size_t input_piece = SIZE_MAX) {
  std::unique_ptr<ByteReader> input = std::make_unique<SpanReader>(payload, input_piece);
  auto reader = start_block_read_ahead(input, decoders);
  EXPECT_TRUE(reader);
  return read_all(*reader);
}

TEST(BlockReadAhead, DamagedOrCutStreamsReadAsSequentially) {
  std::vector<std::size_t> starts;
  const Bytes good = block_stream(starts);
  const Reading intact = sequentially(good);
  ASSERT_EQ(intact.ending, "end");
  ASSERT_EQ(intact.blocks.size(), 5u);
  EXPECT_EQ(intact.blocks[1], std::make_pair(2u, ppmd_codec(6, 1 << 24)));
  EXPECT_EQ(ahead(good, 4), intact);
  EXPECT_EQ(ahead(good, 2, 1000), intact);  // an input that gives small pieces

  // Flips in block headers, frame lengths and coded data of every block,
  // and cuts anywhere; each must end as the sequential reader ends.
  std::vector<std::size_t> flips;
  for (std::size_t s : starts)
    for (std::size_t offset : {0, 1, 5, 8, 9, 12, 40, 700, 5000}) flips.push_back(s + offset);
  flips.push_back(good.size() - 1);
  for (std::size_t at : flips) {
    if (at >= good.size()) continue;
    Bytes bad = good;
    bad[at] ^= 0x41;
    const Reading expected = sequentially(bad);
    EXPECT_EQ(ahead(bad, 3), expected) << "flip at " << at << ": " << expected.ending;
  }
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, starts[1] - 3, starts[2] + 10, starts[3] + 3000,
                          starts[4], good.size() - 1}) {
    if (cut >= good.size()) continue;
    const Bytes bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    const Reading expected = sequentially(bad);
    EXPECT_NE(expected.ending, "end");
    EXPECT_EQ(ahead(bad, 3), expected) << "cut at " << cut << ": " << expected.ending;
  }
}

TEST(BlockReadAhead, ABudgetForOneBlockAtATimeStillReadsEverything) {
  std::vector<std::size_t> starts;
  const Bytes good = block_stream(starts);
  MemoryBudget& budget = worker_memory_budget();
  const std::uint64_t before = budget.capacity();
  budget.set_capacity(1);  // every lease is cut to the whole budget
  const Reading read = ahead(good, 8);
  budget.set_capacity(before);
  EXPECT_EQ(read, sequentially(good));
}

TEST(BlockReadAhead, DroppingTheReaderMidwayStopsItsThreads) {
  std::vector<std::size_t> starts;
  // More blocks than decoders: the feeder is waiting for a free decoder
  // while the reader is still in the first block.
  const Bytes good = block_stream(starts);
  for (std::size_t decoders : {2, 3}) {
    std::unique_ptr<ByteReader> input = std::make_unique<SpanReader>(good);
    auto reader = start_block_read_ahead(input, decoders);
    ASSERT_TRUE(reader);
    Bytes first(1000);
    ASSERT_TRUE(reader->read(first));
    reader.reset();  // must return, with nothing left running
  }
  EXPECT_EQ(worker_memory_budget().in_use(), 0u);
}

// Progress follows the decoded bytes the reader was handed: with the feeder
// blocks ahead, the position reported after the first read lies within the
// first block, and the whole input is reached at the end.
TEST(BlockReadAhead, ProgressFollowsWhatTheReaderGotNotWhatWasReadAhead) {
  std::vector<std::size_t> starts;
  const Bytes payload = block_stream(starts);
  auto span_reader = std::make_unique<SpanReader>(payload);
  SpanReader* span = span_reader.get();
  std::atomic<std::uint64_t> fed{0}, reached{0};
  ReadAheadProgress progress;
  progress.position = [span, &fed] {
    fed.store(span->position());
    return span->position();
  };
  progress.reached = [&reached](std::uint64_t at) { reached.store(std::max(reached.load(), at)); };
  std::unique_ptr<ByteReader> input = std::move(span_reader);
  auto reader = start_block_read_ahead(input, 4, std::move(progress));
  ASSERT_TRUE(reader);
  Bytes one(1);
  ASSERT_EQ(reader->read(one).value_or(0), 1u);
  EXPECT_TRUE(wait_until([&] { return fed.load() >= starts[3]; })) << "the feeder stopped at " << fed.load() << ", before " << starts[3];
  EXPECT_GT(reached.load(), 0u);
  EXPECT_LE(reached.load(), starts[1]);
  EXPECT_EQ(read_all(*reader).ending, "end");
  EXPECT_EQ(reached.load(), payload.size());
}

// A block reader told to stop fails its next read as cancelled, in the
// middle of a block, and keeps failing so; before that it reads normally.
TEST(BlockReader, StopsInsideABlockWhenItsCancelFlagIsSet) {
  std::vector<std::size_t> starts;
  const Bytes payload = block_stream(starts);
  for (bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead ? "read ahead" : "sequential");
    std::atomic<bool> cancel{false};
    auto reader = BlockReader::create(std::make_unique<SpanReader>(payload), PayloadEngine::Blocks);
    ASSERT_TRUE(reader);
    if (read_ahead) {
      ASSERT_TRUE((*reader)->decode_blocks_with([](std::unique_ptr<ByteReader> in) { return start_block_read_ahead(in, 2); }));
    }
    (*reader)->stop_when(cancel);
    Bytes buffer(1000);
    ASSERT_TRUE((*reader)->read_exact(buffer));
    cancel.store(true);
    for (int i = 0; i < 2; ++i) {
      auto got = (*reader)->read(buffer);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind(), IoErrorKind::Cancelled);
    }
  }
}

}  // namespace
}  // namespace quobra
