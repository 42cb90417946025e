// The progress an engine-1 writer publishes: input that the Zstandard
// workers hold is left out of BYTES_DONE until it is compressed, and all of
// it is back once the stream is finished.

#include <gtest/gtest.h>

#include <vector>

#include "qob_archive/archive_writer.h"
#include "util/memory_streams.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

class MemorySink final : public ArchiveSink {
 public:
  explicit MemorySink(VectorWriter& out) : out_(out) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override { return out_.write_all(data); }
  IoResult<std::unique_ptr<VolumeWriter>> finish() override { return std::unique_ptr<VolumeWriter>(); }

 private:
  VectorWriter& out_;
};

TEST(ArchiveWriterProgress, InputHeldByTheWorkersIsNotCountedAsDone) {
  VectorWriter out;
  auto writer = ArchiveWriter::zstd_stream(std::make_unique<MemorySink>(out), 3);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->set_zstd_workers(2));
  BYTES_DONE.store(0);
  BYTES_WRITTEN.store(0);
  // A little more than whole jobs: the tail waits in the library.
  std::vector<std::uint8_t> piece(262144);
  std::uint32_t x = 7;
  const std::uint64_t total = 17 * piece.size() + 1000;
  for (std::uint64_t done = 0; done < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), total - done));
    for (std::size_t i = 0; i < n; ++i) {
      x = x * 1664525u + 1013904223u;
      piece[i] = static_cast<std::uint8_t>("abcdefgh \n"[(x >> 27) % 10]);
    }
    ASSERT_TRUE((*writer)->write_all(std::span(piece).first(n)));
    // As the entry encoder counts: after the bytes were handed on.
    BYTES_DONE.fetch_add(n);
    done += n;
    EXPECT_LE(BYTES_DONE.load(), done);
  }
  EXPECT_LT(BYTES_DONE.load(), total);
  ASSERT_TRUE(ArchiveWriter::finish(std::move(*writer)));
  EXPECT_EQ(BYTES_DONE.load(), total);
  EXPECT_EQ(BYTES_WRITTEN.load(), 0u);  // what it showed ahead of the sink is taken back
  EXPECT_GT(out.bytes.size(), 0u);
}

}  // namespace
}  // namespace quobra
