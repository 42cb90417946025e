#include "util/owned_temporaries.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "util/lock_holder_for_tests.h"
#include "util/path_parts.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

TEST(OwnedTemporaries, NamesCarryTheirOwnerAndParseBack) {
  EXPECT_EQ(own_temporary_tag(), fmt::format(".quobra-{}.tmp", ::getpid()));
  const std::string own_name = "x.qob" + own_temporary_tag();
  auto own = parse_temporary_name(own_name);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->stem, "x.qob");
  EXPECT_EQ(own->owner, ::getpid());

  struct Case { std::string name; bool tagged; std::string stem; pid_t owner; };
  const Case cases[] = {
      {"a.quobra-17.tmp", true, "a", 17},
      {".b.txt.0123abcd.quobra-4194304.tmp", true, ".b.txt.0123abcd", 4194304},
      {".quobra-5.tmp", true, "", 5},
      {"a.quobra-17.tmp.tmp", false, "", 0},   // not at the end
      {"a.quobra-.tmp", false, "", 0},         // no id
      {"a.quobra-0.tmp", false, "", 0},        // no process has id 0
      {"a.quobra-017.tmp", false, "", 0},      // not how an id is written
      {"a.quobra-1x.tmp", false, "", 0},
      {"a.quobra-99999999999.tmp", false, "", 0},  // beyond any id
      {"a.qob.tmp", false, "", 0},             // the plain name of old versions
      {"a.quobra-17", false, "", 0},
      {"a.quobra-17-2.tmp", true, "a", 17},    // the first name was taken
      {"a.quobra-17-02.tmp", false, "", 0},
      {"a.quobra-17-.tmp", false, "", 0},
      {"a.quobra--2.tmp", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_temporary_name(c.name);
    ASSERT_EQ(parsed.has_value(), c.tagged);
    if (!parsed) continue;
    EXPECT_EQ(parsed->stem, c.stem);
    EXPECT_EQ(parsed->owner, c.owner);
  }
}

// Whatever stands at the tagged name (a dead process's file of the same id,
// a file or a link planted there) is never opened, truncated or removed:
// the run takes the next free name.
TEST(OwnedTemporaries, ACreatedTemporaryNeverTakesWhatStandsAtItsName) {
  TempDir dir;
  const std::string stem = dir / "c.qob";
  const std::string planted = stem + own_temporary_tag();
  testing::write_file(planted, std::string("the user's own"));
  const std::string second = stem + fmt::format(".quobra-{}-2.tmp", ::getpid());
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), second.c_str()), 0);

  auto made = create_owned_temporary(stem);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->path, stem + fmt::format(".quobra-{}-3.tmp", ::getpid()));
  EXPECT_EQ(testing::read_text(planted), "the user's own");
  EXPECT_FALSE(testing::exists(dir / "elsewhere"));
  auto parsed = parse_temporary_name(path_last_component(made->path));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->stem, "c.qob");
  EXPECT_EQ(parsed->owner, ::getpid());

  auto first = create_owned_temporary(dir / "d.qob");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, dir / ("d.qob" + own_temporary_tag()));
}

TEST(OwnedTemporaries, OnlyRegularFilesOfEndedProcessesAreStale) {
  TempDir dir;
  const pid_t dead = testing::dead_pid();
  const std::string dead_tag = fmt::format(".quobra-{}.tmp", dead);
  const std::string live_tag = fmt::format(".quobra-{}.tmp", ::getppid());  // our parent runs
  testing::write_file(dir / ("a.qob" + dead_tag), std::string("left by a killed run"));
  testing::write_file(dir / ("a.qob.part3" + dead_tag), std::string("left too"));
  testing::write_file(dir / ("a.qob" + live_tag), std::string("still being written"));
  testing::write_file(dir / ("a.qob" + own_temporary_tag()), std::string("ours"));
  testing::write_file(dir / ("other.qob" + dead_tag), std::string("not asked for"));
  testing::write_file(dir / "a.qob.tmp", std::string("no owner named"));
  ASSERT_EQ(::symlink((dir / "a.qob.tmp").c_str(), (dir / ("a.qob.part4" + dead_tag)).c_str()), 0);
  ASSERT_EQ(::mkdir((dir / ("a.qob.part5" + dead_tag)).c_str(), 0777), 0);

  auto stale = find_stale_temporaries(dir.path(), [](std::string_view stem) { return stem.starts_with("a.qob"); });
  EXPECT_EQ(stale, (std::vector<std::string>{"a.qob.part3" + dead_tag, "a.qob" + dead_tag}));  // sorted
  EXPECT_TRUE(find_stale_temporaries(dir / "missing", [](std::string_view) { return true; }).empty());
  EXPECT_FALSE(process_is_alive(dead));
  EXPECT_TRUE(process_is_alive(::getpid()));
  EXPECT_TRUE(process_is_alive(1));  // not ours to signal, but alive
}

// The one rule for leftovers of killed writers, with real processes: a
// writer killed with SIGKILL, another still running here, one whose id means
// nothing here but whose lock shows it still writes (a child holding it), a
// name that is not the caller's, and another user's file. Nothing is removed.
TEST(OwnedTemporaries, OnlyLeftoversNothingCanWantAreFound) {
  const pid_t killed = testing::dead_pid();
  const pid_t running = ::getppid();
  const pid_t far = testing::dead_pid();  // its writer is elsewhere and holds the lock
  struct Case {
    std::string name;
    pid_t owner;
    bool locked;
    bool found;
  };
  const Case cases[] = {
      {"a.bin", killed, false, true}, {"b.bin", running, false, false}, {"c.bin", far, true, false},
      {"d.bin", running, true, false}, {"other.txt", killed, false, false},
  };
  TempDir dir;
  std::vector<std::unique_ptr<testing::LockHoldingChild>> writers;
  std::vector<std::string> found;
  for (const Case& c : cases) {
    const std::string path = dir / fmt::format("{}.quobra-{}.tmp", c.name, c.owner);
    testing::write_file(path, std::string("part of a file"));
    if (c.locked) {
      writers.push_back(std::make_unique<testing::LockHoldingChild>(path));
      ASSERT_TRUE(writers.back()->held()) << "this file system keeps no locks";
    }
    if (c.found) found.push_back(path);
  }
  // A finished file of the far writer, closed and so unmarked: its owner's
  // marked file does not speak for it.
  const std::string finished = dir / fmt::format("e.bin.quobra-{}.tmp", far);
  testing::write_file(finished, std::string("finished part"));
  found.push_back(finished);
  std::sort(found.begin(), found.end());

  auto ours = [](std::string_view stem) { return stem.ends_with(".bin"); };
  EXPECT_EQ(find_abandoned_temporaries(dir.path(), ours), found);
  for (const Case& c : cases) EXPECT_TRUE(testing::exists(dir / fmt::format("{}.quobra-{}.tmp", c.name, c.owner))) << c.name;
  EXPECT_TRUE(testing::exists(finished));

  // Another user's leftover is found as well (root can make one).
  const std::string theirs = dir / fmt::format("g.bin.quobra-{}.tmp", killed);
  testing::write_file(theirs, std::string("theirs"));
  if (::chown(theirs.c_str(), 4242, 4242) == 0) {
    const auto with_theirs = find_abandoned_temporaries(dir.path(), ours);
    EXPECT_TRUE(std::find(with_theirs.begin(), with_theirs.end(), theirs) != with_theirs.end());
    EXPECT_TRUE(testing::exists(theirs));
  }
}

}  // namespace
}  // namespace quobra
