// Spools: memory up to the limit, the spill file created on the first byte
// beyond it, and removed again on every path that does not hand it over;
// relays, which hand a worker the writer its spool was for.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <fmt/format.h>

#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"
#include "workers/spool.h"
#include "workers/spool_relay.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

class MemoryWriter : public ByteWriter {
 public:
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    if (fail) return io_fail(IoError::other("disk full"));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {};
  }
  Bytes bytes;
  bool fail = false;
};

Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

// Where the file system holds no nameless files the spill file is named:
// the tests of that fallback make every folder refuse them meanwhile.
struct NamedSpills {
  NamedSpills() { set_nameless_files_refused_for_tests(true); }
  ~NamedSpills() { set_nameless_files_refused_for_tests(false); }
};

// Where it can be, the spill file has no name at all: nothing shows in the
// folder at any point, and its bytes come back whole.
TEST(Spool, ANamelessSpillShowsNoNameAndRoundTrips) {
  TempDir dir;
  const std::string path = dir / "a.qob.part0.tmp";
  auto spool = std::make_unique<Spool>(path, 10);
  ASSERT_TRUE(spool->write_all(pattern(300000, 3)));
  EXPECT_TRUE(spool->spilled());
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{});
  auto content = Spool::finish(std::move(spool));
  ASSERT_TRUE(content);
  MemoryWriter out;
  ASSERT_TRUE(append_spool_content(std::move(*content), out));
  EXPECT_EQ(out.bytes, pattern(300000, 3));
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{});
}

TEST(Spool, PartFileNamesFollowTheArchivePath) {
  // The writing process's id is in the name, so a later add can tell a part
  // file of a killed run from one still being written.
  EXPECT_EQ(part_file_name("backup.qob", 0), "backup.qob.part0");
  EXPECT_EQ(part_file_name("/a/b.qob", 12), "/a/b.qob.part12");
  NamedSpills named;
  TempDir dir;
  Spool spool(part_file_name(dir / "backup.qob", 3), 0);
  ASSERT_TRUE(spool.write_all(pattern(1, 0)));
  EXPECT_EQ(spool.spill_path(), dir / ("backup.qob.part3.quobra-" + std::to_string(::getpid()) + ".tmp"));
}

TEST(Spool, ExactlyTheLimitStaysInMemoryOneMoreByteSpills) {
  NamedSpills named;
  TempDir dir;
  const std::string stem = dir / "a.qob.part0";
  const std::string path = stem + own_temporary_tag();
  {
    auto spool = std::make_unique<Spool>(stem, 1000);
    ASSERT_TRUE(spool->write_all(pattern(600, 1)));
    ASSERT_TRUE(spool->write_all(pattern(400, 2)));
    EXPECT_FALSE(spool->spilled());
    EXPECT_FALSE(testing::exists(path));
    auto content = Spool::finish(std::move(spool));
    ASSERT_TRUE(content);
    ASSERT_TRUE(content->in_memory());
    EXPECT_EQ(content->bytes().size(), 1000u);
  }
  {
    auto spool = std::make_unique<Spool>(stem, 1000);
    ASSERT_TRUE(spool->write_all(pattern(1000, 1)));
    ASSERT_TRUE(spool->write_all(pattern(1, 9)));
    EXPECT_TRUE(spool->spilled());
    EXPECT_TRUE(testing::exists(path));
    EXPECT_EQ(spool->total(), 1001u);
    auto content = Spool::finish(std::move(spool));
    ASSERT_TRUE(content);
    ASSERT_FALSE(content->in_memory());
    Bytes expected = pattern(1000, 1);
    expected.push_back(9);
    EXPECT_EQ(testing::read_file(path), expected);

    MemoryWriter out;
    ASSERT_TRUE(append_spool_content(std::move(*content), out));
    EXPECT_EQ(out.bytes, expected);
  }
  EXPECT_FALSE(testing::exists(path)) << "appending removes the part file";
}

TEST(Spool, LargeOutputsRoundTripThroughTheFile) {
  TempDir dir;
  const std::string path = dir / "x.part3.tmp";
  auto spool = std::make_unique<Spool>(path, 100);
  Bytes all;
  for (std::size_t piece : {50u, 300000u, 7u, 262144u, 1u}) {
    Bytes b = pattern(piece, static_cast<std::uint8_t>(piece));
    ASSERT_TRUE(spool->write_all(b));
    all.insert(all.end(), b.begin(), b.end());
  }
  auto content = Spool::finish(std::move(spool));
  ASSERT_TRUE(content);
  MemoryWriter out;
  ASSERT_TRUE(append_spool_content(std::move(*content), out));
  EXPECT_EQ(out.bytes, all);
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{});
}

TEST(Spool, EveryPathThatDropsTheContentRemovesThePartFile) {
  NamedSpills named;
  TempDir dir;
  const std::string stem = dir / "p.part0";
  const std::string path = stem + own_temporary_tag();
  {  // dropped unfinished (a worker's failure)
    Spool spool(stem, 10);
    ASSERT_TRUE(spool.write_all(pattern(11, 0)));
    EXPECT_TRUE(testing::exists(path));
  }
  EXPECT_FALSE(testing::exists(path));
  {  // finished, then dropped unappended (an earlier group failed)
    auto spool = std::make_unique<Spool>(stem, 10);
    ASSERT_TRUE(spool->write_all(pattern(11, 0)));
    auto content = Spool::finish(std::move(spool));
    ASSERT_TRUE(content);
    EXPECT_TRUE(testing::exists(path));
  }
  EXPECT_FALSE(testing::exists(path));
  {  // appending fails
    auto spool = std::make_unique<Spool>(stem, 10);
    ASSERT_TRUE(spool->write_all(pattern(11, 0)));
    auto content = Spool::finish(std::move(spool));
    ASSERT_TRUE(content);
    MemoryWriter out;
    out.fail = true;
    auto appended = append_spool_content(std::move(*content), out);
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().message, "Write error: disk full");
  }
  EXPECT_FALSE(testing::exists(path));
}

// What stands at the part file's name (a link planted there, a dead run's
// leftover of the same id) is neither written through nor removed: the
// spill takes a fresh name beside it.
TEST(Spool, ALeftoverOrALinkAtThePartNameIsLeftAsItIs) {
  NamedSpills named;
  TempDir dir;
  const std::string stem = dir / "a.qob.part0";
  const std::string path = stem + own_temporary_tag();
  const std::string fresh = stem + ".quobra-" + std::to_string(::getpid()) + "-2.tmp";
  testing::write_file(dir / "victim", std::string("keep me"));
  ASSERT_EQ(::symlink((dir / "victim").c_str(), path.c_str()), 0);
  {
    Spool spool(stem, 0);
    ASSERT_TRUE(spool.write_all(pattern(3, 0)));
    EXPECT_EQ(spool.spill_path(), fresh);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  EXPECT_EQ(testing::read_text(dir / "victim"), "keep me");
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{std::string(path_last_component(path)), "victim"}));

  ASSERT_EQ(::unlink(path.c_str()), 0);
  testing::write_file(path, std::string("old leftover"));
  auto spool = std::make_unique<Spool>(stem, 0);
  ASSERT_TRUE(spool->write_all(pattern(2, 5)));
  auto content = Spool::finish(std::move(spool));
  ASSERT_TRUE(content);
  EXPECT_EQ(testing::read_file(fresh), pattern(2, 5));
  EXPECT_EQ(testing::read_text(path), "old leftover");
}

TEST(Spool, ASpillFileThatCannotBeCreatedNamesItsPath) {
  TempDir dir;
  const std::string path = dir / "missing-folder/a.part0.tmp";
  Spool spool(path, 4);
  EXPECT_TRUE(spool.write_all(pattern(4, 0)));
  auto put = spool.write_all(pattern(1, 0));
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().message(), "Cannot write '" + path + "': No such file or directory");
}

TEST(Spool, APartFileThatVanishedCannotBeReadBack) {
  NamedSpills named;
  TempDir dir;
  const std::string stem = dir / "v.part0";
  const std::string path = stem + own_temporary_tag();
  auto spool = std::make_unique<Spool>(stem, 1);
  ASSERT_TRUE(spool->write_all(pattern(5, 0)));
  auto content = Spool::finish(std::move(spool));
  ASSERT_TRUE(content);
  ::unlink(path.c_str());
  MemoryWriter out;
  auto appended = append_spool_content(std::move(*content), out);
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error().message, "Cannot read '" + path + "': No such file or directory");
}

// A relay hands the writer over at any point of its worker's output: what
// reaches the writer is the output in order, and the input told with it
// counts once its bytes are in the writer, never while they wait in the
// spool.
TEST(SpoolRelay, TheWriterGivenAtAnyPointGetsTheOutputInOrder) {
  TempDir dir;
  const std::vector<Bytes> pieces = {pattern(700, 1), pattern(300000, 2), pattern(5, 3), pattern(90000, 4)};
  Bytes all;
  for (const Bytes& p : pieces) all.insert(all.end(), p.begin(), p.end());
  constexpr std::size_t kAfterFinish = 99;
  for (std::size_t given_after : {std::size_t{0}, std::size_t{2}, std::size_t{4}, kAfterFinish}) {
    SCOPED_TRACE(fmt::format("given after {} pieces", given_after));
    BYTES_DONE = 0;
    MemoryWriter out;
    SpoolRelay relay(out, dir / "r.part0.tmp", 1000);  // the second piece spills
    bool given = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i == given_after) given = relay.give_writer();
      ASSERT_TRUE(relay.write_all(pieces[i]));
      relay.handed_on(pieces[i].size());
      // Counted only as far as the writer has the bytes.
      EXPECT_LE(BYTES_DONE.load(), out.bytes.size());
    }
    if (given_after == pieces.size()) given = relay.give_writer();
    ASSERT_TRUE(relay.finish_output(true));
    if (given_after == kAfterFinish) given = relay.give_writer();
    relay.end();
    relay.wait_ended();
    EXPECT_EQ(given, given_after != kAfterFinish);
    if (!given) {
      EXPECT_EQ(BYTES_DONE.load(), 0u);
      auto content = Spool::finish(relay.take_spool());
      ASSERT_TRUE(content);
      ASSERT_TRUE(append_spool_content(std::move(*content), out));
    }
    EXPECT_EQ(out.bytes, all);
    EXPECT_EQ(BYTES_DONE.load(), all.size());
    EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{});
  }
}

// The spool that cannot be emptied into the writer fails the write that
// found the writer given, with the append's own error kept.
TEST(SpoolRelay, AFailureToEmptyTheSpoolIsKept) {
  TempDir dir;
  MemoryWriter out;
  SpoolRelay relay(out, dir / "f.part0.tmp", 1000);
  ASSERT_TRUE(relay.write_all(pattern(10, 0)));
  out.fail = true;
  ASSERT_TRUE(relay.give_writer());
  EXPECT_FALSE(relay.write_all(pattern(10, 1)));
  ASSERT_TRUE(relay.spool_error());
  EXPECT_EQ(relay.spool_error()->message, "Write error: disk full");
  relay.end();
}

// The owner gives the writer while the worker writes on another thread: the
// writer sees one thread at a time and the output in order.
TEST(SpoolRelay, GivenWhileTheWorkerWrites) {
  TempDir dir;
  Bytes all;
  for (std::uint8_t i = 0; i < 64; ++i) {
    const Bytes piece = pattern(4096, i);
    all.insert(all.end(), piece.begin(), piece.end());
  }
  for (int round = 0; round < 20; ++round) {
    MemoryWriter out;
    SpoolRelay relay(out, dir / "t.part0.tmp", 64 * 1024);
    std::thread worker([&] {
      bool written = true;
      for (std::size_t at = 0; written && at < all.size(); at += 4096)
        written = relay.write_all(std::span(all).subspan(at, 4096)).has_value();
      EXPECT_TRUE(written && relay.finish_output(true));
      relay.end();  // whatever happened, or the owner would wait for ever
    });
    const bool given = relay.give_writer();
    relay.wait_ended();
    worker.join();
    if (!given) {
      auto content = Spool::finish(relay.take_spool());
      ASSERT_TRUE(content);
      ASSERT_TRUE(append_spool_content(std::move(*content), out));
    }
    EXPECT_EQ(out.bytes, all);
  }
}

}  // namespace
}  // namespace quobra
