// Blocks coded on workers against the same blocks coded in place: the same
// bytes whatever the worker count and whether a block stays in memory or
// goes to a part file; a failure of the output or of a block's coder is
// reported; and a writer dropped in the middle removes its part files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/block_writer.h"
#include "engine/codec_spec.h"
#include "parallel_read/parallel_block_writer.h"
#include "util/memory_streams.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(std::uint32_t seed, std::size_t size) {
  Bytes out(size);
  std::uint32_t x = seed;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<std::uint8_t>("abcdefgh \n"[(x >> 27) % 10]);
  }
  return out;
}

struct Block {
  CodecSpec codec;
  std::size_t size;
};

// Every coder, a block far larger than the others, an empty one and the end
// block; written in pieces of odd sizes, as the delete command writes.
const std::vector<Block> kBlocks = {{lzma2_codec(1 << 20, 3, 0, 2), 300000}, {ppmd_codec(6, 1 << 24), 90000},
                                    {zstd_codec(3), 700000},                 {lzma2_codec(1 << 20, 4, 0, 0), 0},
                                    {ppmd_codec(8, 1 << 24), 5000},          {kEndBlockCodec, 9}};

template <class Writer>
IoResult<void> write_blocks(Writer& writer, const std::vector<Block>& blocks, std::uint32_t zstd_workers) {
  std::uint32_t seed = 1;
  for (const Block& block : blocks) {
    if (auto started = writer.start_block(block.codec, zstd_workers); !started) return started;
    const Bytes bytes = text(seed++, block.size);
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 7 % 300007 + 1)
      if (auto put = writer.write_all(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at))); !put)
        return put;
  }
  return writer.finish_block_stream();
}

std::size_t files_in(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(ParallelBlockWriter, WritesTheBytesOfCodingInPlace) {
  for (std::uint32_t zstd_workers : {0u, 3u}) {
    VectorWriter in_place;
    BlockEncoder encoder(in_place);
    ASSERT_TRUE(write_blocks(encoder, kBlocks, zstd_workers));
    struct Case {
      std::size_t workers;
      std::uint64_t spool_limit;  // 0: the default
    };
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{4, 0}, Case{3, 1000}}) {
      testing::TempDir dir;
      VectorWriter out;
      auto writer = ParallelBlockWriter::start(out, c.workers, dir / "a.qob", c.spool_limit);
      ASSERT_TRUE(writer);
      ASSERT_TRUE(write_blocks(*writer, kBlocks, zstd_workers));
      EXPECT_TRUE(out.bytes == in_place.bytes) << c.workers << " workers, limit " << c.spool_limit;
      writer.reset();
      EXPECT_EQ(files_in(dir.path()), 0u) << "part files left";
    }
  }
}

TEST(ParallelBlockWriter, FailuresAreReportedAndLeaveNoPartFiles) {
  {
    // The output refuses the second block.
    testing::TempDir dir;
    VectorWriter out;
    out.fail_beyond(1000);
    auto writer = ParallelBlockWriter::start(out, 3, dir / "a.qob", 1000);
    ASSERT_TRUE(writer);
    auto written = write_blocks(*writer, kBlocks, 0);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().os_errno(), ENOSPC);
    writer.reset();
    EXPECT_EQ(files_in(dir.path()), 0u);
  }
  {
    // A part file cannot be created: its folder is missing.
    testing::TempDir dir;
    VectorWriter out;
    auto writer = ParallelBlockWriter::start(out, 2, dir / "missing/a.qob", 1000);
    ASSERT_TRUE(writer);
    auto written = write_blocks(*writer, kBlocks, 0);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message().find("Cannot write '"), std::string::npos) << written.error().message();
  }
  {
    // A cancel while blocks are coding ends the stream without waiting for them.
    testing::TempDir dir;
    VectorWriter out;
    auto writer = ParallelBlockWriter::start(out, 4, dir / "a.qob", 1000);
    ASSERT_TRUE(writer);
    std::uint32_t seed = 1;
    for (const Block& block : kBlocks) {
      ASSERT_TRUE(writer->start_block(block.codec));
      ASSERT_TRUE(writer->write_all(text(seed++, block.size)));
    }
    CANCEL_REQUESTED.store(true);
    auto finished = writer->finish_block_stream();
    CANCEL_REQUESTED.store(false);
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().kind(), IoErrorKind::Cancelled);
    writer.reset();
    EXPECT_EQ(files_in(dir.path()), 0u);
  }
  {
    // Dropped with blocks still coding and one still being fed.
    testing::TempDir dir;
    VectorWriter out;
    auto writer = ParallelBlockWriter::start(out, 4, dir / "a.qob", 1000);
    ASSERT_TRUE(writer);
    std::uint32_t seed = 1;
    for (const Block& block : kBlocks) {
      ASSERT_TRUE(writer->start_block(block.codec));
      ASSERT_TRUE(writer->write_all(text(seed++, block.size)));
    }
    writer.reset();
    EXPECT_EQ(files_in(dir.path()), 0u);
  }
}

}  // namespace
}  // namespace quobra
