#include "util/owned_temporaries.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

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

}  // namespace
}  // namespace quobra
