// Volume names, the writer's temporary parts and renames, and reading a set
// back as one stream.

#include <gtest/gtest.h>

#include <numeric>

#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "split/volume_reader.h"
#include "split/volume_writer.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

TEST(VolumeFileName, NamingRule) {
  struct Case { const char* path; std::uint32_t n; const char* name; };
  const Case cases[] = {
      {"dir/backup.qob", 0, "dir/backup.qob"},  {"dir/backup.qob", 1, "dir/backup.qob"},
      {"dir/backup.qob", 2, "dir/backup.q01"},  {"dir/backup.qob", 100, "dir/backup.q99"},
      {"dir/backup.qob", 101, "dir/backup.100"}, {"dir/backup.qob", 1000, "dir/backup.999"},
      {"archive.tar.qob", 2, "archive.tar.q01"}, {"noext", 3, "noext.q02"},
      {"d.x/.hidden", 2, "d.x/.hidden.q01"},    {"backup.run", 2, "backup.q01"},
      {"x.qob", 89999, "x.89998"},
  };
  for (const auto& c : cases) EXPECT_EQ(volume_file_name(c.path, c.n), c.name) << c.path << " " << c.n;
}

Bytes pattern_bytes(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return b;
}

Bytes read_all(ByteReader& reader) {
  Bytes out, chunk(70000);
  for (;;) {
    auto got = reader.read(chunk);
    EXPECT_TRUE(got) << got.error().message();
    if (!got || *got == 0) return out;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

TEST(VolumeWriter, DroppingUnfinishedRemovesEveryPart) {
  TempDir dir;
  testing::write_file(dir / "x.qob", std::string("earlier archive"));
  {
    auto writer = VolumeWriter::create(dir / "x.qob", true, 1000, std::nullopt);  // raised to 65,536
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->write_all(pattern_bytes(150000)));
    EXPECT_EQ((*writer)->temp_parts().size(), 3u);
    EXPECT_TRUE(testing::exists(dir / "x.q01.tmp"));
  }
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"x.qob"});
  const std::string earlier = "earlier archive";
  EXPECT_EQ(testing::read_file(dir / "x.qob"), Bytes(earlier.begin(), earlier.end()));
}

TEST(VolumeWriter, ExactMultipleEndsWithAnEmptyVolumeThatReadersNeed) {
  TempDir dir;
  // An earlier, longer set of the same name: its tail is swept.
  for (const char* stale : {"x.q03", "x.q04"}) testing::write_file(dir / stale, std::string("stale"));
  const Bytes data = pattern_bytes(131072);
  auto writer = VolumeWriter::create(dir / "x.qob", true, 65536, std::nullopt);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_all(data));
  auto count = VolumeWriter::finish_output(std::move(*writer));
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3u);
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q01", "x.q02", "x.qob"}));
  EXPECT_EQ(testing::read_file(dir / "x.q02").size(), 0u);

  auto reader = VolumeReader::open(dir / "x.qob");
  ASSERT_TRUE(reader);
  EXPECT_EQ(read_all(**reader), data);

  std::remove((dir / "x.q02").c_str());
  auto broken = VolumeReader::open(dir / "x.qob");
  ASSERT_TRUE(broken);
  Bytes chunk(200000);
  std::size_t total = 0;
  IoResult<std::size_t> got = 0;
  while ((got = (*broken)->read(chunk)) && *got > 0) total += *got;
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), IoErrorKind::NotFound);
  EXPECT_EQ(got.error().message(), "The archive continues in '" + (dir / "x.q02") + "', which is missing.");
  EXPECT_EQ(total, data.size());
}

TEST(VolumeWriter, SingleFileReplacesTheOldArchiveOnlyWhenFinished) {
  TempDir dir;
  testing::write_file(dir / "a.qob", std::string("old"));
  auto writer = VolumeWriter::create(dir / "a.qob", false, 0, std::nullopt);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_all(pattern_bytes(200000)));
  EXPECT_EQ(testing::read_file(dir / "a.qob").size(), 3u);  // untouched while writing
  ASSERT_TRUE(VolumeWriter::finish_output(std::move(*writer)));
  EXPECT_EQ(testing::read_file(dir / "a.qob"), pattern_bytes(200000));
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"a.qob"});
}

TEST(VolumeWriter, FailedWriteThroughTheSeamLeavesNothing) {
  TempDir dir;
  set_file_write_hook([](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  {
    auto writer = VolumeWriter::create(dir / "full.qob", false, 0, std::nullopt);
    ASSERT_TRUE(writer);
    auto put = (*writer)->write_all(pattern_bytes(10));
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().os_errno(), ENOSPC);
  }
  set_file_write_hook(nullptr);
  EXPECT_TRUE(testing::list_folder(dir.path()).empty());
}

TEST(SelfExtractorTrailer, ValidOnlyWhenIntact) {
  TempDir dir;
  Bytes program(100, 0xEE), archive = pattern_bytes(500);
  auto trailer = encode_sfx_trailer(100, 500);
  Bytes file = program;
  file.insert(file.end(), archive.begin(), archive.end());
  file.insert(file.end(), trailer.begin(), trailer.end());
  testing::write_file(dir / "s.run", file);
  auto found = probe_sfx_trailer(dir / "s.run");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->archive_offset, 100u);
  EXPECT_EQ(found->archive_length, 500u);
  auto reader = VolumeReader::open(dir / "s.run");
  ASSERT_TRUE(reader);
  EXPECT_EQ(read_all(**reader), archive);

  Bytes appended = file;
  appended.push_back(0);
  testing::write_file(dir / "a.run", appended);
  EXPECT_FALSE(probe_sfx_trailer(dir / "a.run"));
  Bytes too_long = program;
  auto bad = encode_sfx_trailer(100, 501);  // points past the trailer
  too_long.insert(too_long.end(), archive.begin(), archive.end());
  too_long.insert(too_long.end(), bad.begin(), bad.end());
  testing::write_file(dir / "b.run", too_long);
  EXPECT_FALSE(probe_sfx_trailer(dir / "b.run"));
  Bytes flipped = file;
  flipped[flipped.size() - 20] ^= 1;
  testing::write_file(dir / "c.run", flipped);
  EXPECT_FALSE(probe_sfx_trailer(dir / "c.run"));
}

}  // namespace
}  // namespace quobra
