#include "commands/add_temporaries.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/add_command.h"
#include "split/volume_format.h"
#include "split/volume_writer.h"
#include "util/owned_temporaries.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

TEST(AddTemporaries, StemsOfAnOutputsOwnTemporaries) {
  struct Case { std::string_view output, stem; bool ours; };
  const Case cases[] = {
      {"x.qob", "x.qob", true},          {"x.qob", "x.q01", true},
      {"x.qob", "x.q99", true},          {"x.qob", "x.100", true},
      {"x.qob", "x.89998", true},        {"x.qob", "x.qob.part0", true},
      {"x.qob", "x.qob.part15", true},   {"x.run", "x.run.sfx", true},
      {"x.qob", "x.q00", false},         {"x.qob", "x.099", false},
      {"x.qob", "x.123456", false},      {"x.qob", "x.qob.part", false},
      {"x.qob", "x.qob.partA", false},   {"x.qob", "xy.qob", false},
      {"x.qob", "y.q01", false},         {"x.qob", "x.qob.bak", false},
      {"x.qob", "x.qo", false},          {"x.qob", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_add_temporary_stem(c.output, c.stem), c.ours) << c.output << " " << c.stem;
}

// A killed add leaves its temporaries; the next add of the same name removes
// them before it starts, and leaves those of a run that still goes on, of
// another archive, and of anything else alone.
TEST(AddTemporaries, TheNextAddRemovesOnlyThoseOfEndedRuns) {
  TempDir dir;
  const std::string dead = fmt::format(".quobra-{}.tmp", testing::dead_pid());
  const std::string live = fmt::format(".quobra-{}.tmp", ::getppid());
  const std::vector<std::string> stale = {"big.qob" + dead, "big.q01" + dead, "big.qob.part0" + dead,
                                          "big.qob.part7" + dead};
  const std::vector<std::string> kept = {"big.qob" + live, "big.qob.part0" + live, "other.qob" + dead,
                                         "big.qob.tmp", "notes" + dead};
  for (const auto& name : stale) testing::write_file(dir / name, std::string("left by a killed add"));
  for (const auto& name : kept) testing::write_file(dir / name, std::string("not ours to remove"));

  std::vector<std::string> expected;
  for (const auto& name : stale) expected.push_back(dir / name);
  std::sort(expected.begin(), expected.end());
  auto removed = remove_stale_add_temporaries(dir / "big.qob");
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, expected);

  for (const auto& name : stale) testing::write_file(dir / name, std::string("left again"));
  ASSERT_EQ(::mkdir((dir / "data").c_str(), 0777), 0);
  testing::write_file(dir / "data/a.txt", std::string("hello"));
  JobOptions o;
  o.archive_path = dir / "big.qob";
  o.quiet = true;
  o.level_mode = LevelMode::Store;
  o.names = {dir / "data"};
  o.path_mode = PathMode::NamesOnly;
  auto outcome = create_archive(o);
  ASSERT_TRUE(outcome) << outcome.error().message;
  for (const auto& name : stale) EXPECT_FALSE(testing::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(testing::exists(dir / name)) << name;
}

// An add seen from where its process id means nothing (another host sharing
// the folder): its parts, under names that tag a dead id, are the same
// files, and the part it writes is marked, so none of them goes; once it has
// ended they do.
TEST(AddTemporaries, ARunningAddIsKnownByItsMarkedPartNotItsId) {
  TempDir dir;
  auto writer = VolumeWriter::create(dir / "big.qob", true, kMinVolumeSize, std::nullopt);
  ASSERT_TRUE(writer) << writer.error().message();
  const std::vector<std::uint8_t> data(kMinVolumeSize + 100, 'x');
  ASSERT_TRUE((*writer)->write_all(data));  // volume 1 finished and closed, volume 2 being written
  const std::string far = fmt::format(".quobra-{}.tmp", testing::dead_pid());
  for (const char* volume : {"big.qob", "big.q01"})
    ASSERT_EQ(::link((dir / (volume + own_temporary_tag())).c_str(), (dir / (volume + far)).c_str()), 0) << volume;
  EXPECT_TRUE(remove_stale_add_temporaries(dir / "big.qob").empty());
  EXPECT_TRUE(testing::exists(dir / ("big.qob" + far)));
  EXPECT_TRUE(testing::exists(dir / ("big.q01" + far)));

  ASSERT_TRUE(VolumeWriter::finish_output(std::move(*writer), ExistingOutput::Refuse));
  auto removed = remove_stale_add_temporaries(dir / "big.qob");
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{dir / ("big.q01" + far), dir / ("big.qob" + far)}));
}

}  // namespace
}  // namespace quobra
