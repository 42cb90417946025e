// Spools: memory up to the limit, the spill file created on the first byte
// beyond it, and removed again on every path that does not hand it over.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"
#include "util/temp_dir_for_tests.h"
#include "workers/spool.h"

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

}  // namespace
}  // namespace quobra
