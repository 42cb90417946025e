/*
 * Checks first which stems count as an output's own temporaries, then the whole path from files on
 * disk to the warnings a user sees. The second test plants tagged files in one folder and runs the
 * search, an add and a delete over them in that order. The delete needs the archive the add has
 * just made, and both commands must find the planted files still in place.
 */
#include "commands/add_temporaries.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "commands/add_command.h"
#include "commands/terminal_console.h"
#include "split/volume_format.h"
#include "split/volume_writer.h"
#include "util/owned_temporaries.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

TEST(AddTemporaries, StemsOfAnOutputsOwnTemporaries) {
  struct Case { std::string_view output, stem; bool ours; };
  // Later volumes replace the output's extension: "x.q01" to "x.q99" first, then plain numbers
  // from "x.100" on. So "x.q00" and "x.099" lie outside the sequence and are refused, while part
  // files and the self-extractor build keep the full output name in front.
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

// A killed add or delete leaves its named temporaries; the next add or
// delete of the same name names those of ended runs in a warning and removes
// none of them, nor those of a run that still goes on, of another archive or
// of anything else.
TEST(AddTemporaries, TheNextAddOrDeleteNamesThoseOfEndedRunsAndRemovesNothing) {
  TempDir dir;
  const std::string dead = fmt::format(".quobra-{}.tmp", testing::dead_pid());
  // The parent's id names a process that is running and is not this one, so files with this tag
  // count as still in use.
  const std::string live = fmt::format(".quobra-{}.tmp", ::getppid());
  const std::vector<std::string> stale = {"big.qob" + dead, "big.q01" + dead, "big.qob.part0" + dead,
                                          "big.qob.part7" + dead};
  // Each name fails for its own reason: the first two have a live owner, "other.qob" belongs to
  // another archive, "big.qob.tmp" carries no process tag, and "notes" has a dead owner but a stem
  // that is not the output's.
  const std::vector<std::string> kept = {"big.qob" + live, "big.qob.part0" + live, "other.qob" + dead,
                                         "big.qob.tmp", "notes" + dead};
  for (const auto& name : stale) testing::write_file(dir / name, std::string("left by a killed add"));
  for (const auto& name : kept) testing::write_file(dir / name, std::string("not ours to remove"));

  std::vector<std::string> expected;
  for (const auto& name : stale) expected.push_back(dir / name);
  // The search returns its paths sorted and the comparison below depends on order, so the expected
  // list is sorted the same way.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(find_add_leftovers(dir / "big.qob"), expected);

  ASSERT_EQ(::mkdir((dir / "data").c_str(), 0777), 0);
  testing::write_file(dir / "data/a.txt", std::string("hello"));
  JobOptions o;
  o.archive_path = dir / "big.qob";
  o.quiet = true;
  o.level_mode = LevelMode::Store;
  o.names = {dir / "data"};
  o.path_mode = PathMode::NamesOnly;
  ::testing::internal::CaptureStderr();
  auto outcome = create_archive(o);
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, 1);
  for (const auto& path : expected)
    EXPECT_NE(said.find("WARNING: '" + path + "' was left by an earlier add"), std::string::npos) << said;
  for (const auto& name : stale) EXPECT_TRUE(testing::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(testing::exists(dir / name)) << name;
  EXPECT_TRUE(testing::exists(dir / "big.qob"));

  // A delete rewrites the archive under the same temporary names, so a killed
  // one leaves the same kind of file: the next delete names them as well.
  JobOptions d;
  d.archive_path = dir / "big.qob";
  d.quiet = true;
  d.names = {"a.txt"};
  ::testing::internal::CaptureStderr();
  auto deleted = run_delete_command(d);
  const std::string said_by_delete = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(deleted) << deleted.error().message;
  for (const auto& path : expected)
    EXPECT_NE(said_by_delete.find("WARNING: '" + path + "' was left by an earlier change of this archive that was "
                                  "stopped; it is not part of any archive and can be removed.\n"),
              std::string::npos)
        << said_by_delete;
  // The closing quote ends the path as the warning prints it, so a match would mean that this very
  // file was named.
  for (const auto& name : kept) EXPECT_EQ(said_by_delete.find(dir / name + "'"), std::string::npos) << name;
  // By now the files have been through both an add and a delete.
  for (const auto& name : stale) EXPECT_TRUE(testing::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(testing::exists(dir / name)) << name;
}

}  // namespace
}  // namespace quobra
