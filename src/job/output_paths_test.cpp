// Where an entry's file may be written.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "job/output_paths.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

TEST(CheckNoSymlink, RefusesLinksAlongThePathOnly) {
  TempDir dir;
  ::mkdir((dir / "real").c_str(), 0755);
  ::symlink("real", (dir / "link").c_str());
  testing::write_file(dir / "file", std::string("x"));
  ::symlink("file", (dir / "filelink").c_str());
  // "not" and "yet" do not exist: lstat fails on them and the walk goes on, as it must for folders
  // still to be created.
  EXPECT_TRUE(check_no_symlink_in_path(dir.path(), {"real", "not", "yet"}));
  auto through = check_no_symlink_in_path(dir.path(), {"link", "a.txt"});
  ASSERT_FALSE(through);
  // The message ends at the link and leaves out "a.txt", because the walk returns at the first
  // link it meets.
  EXPECT_EQ(through.error(), "'" + (dir / "link") + "' is a symbolic link");
  EXPECT_FALSE(check_no_symlink_in_path(dir.path(), {"filelink"}));  // the last component too
  // The base itself is not examined.
  EXPECT_TRUE(check_no_symlink_in_path(dir / "link", {"a.txt"}));
}

TEST(MakeUniquePath, NumbersBeforeTheExtension) {
  TempDir dir;
  // Only the numbered names are looked up. "report.pdf" itself does not exist here, yet it still
  // becomes "report (2).pdf", since number 1 is taken by this file.
  testing::write_file(dir / "report (1).pdf", std::string("x"));
  ::symlink("nowhere", (dir / "dangling (1).txt").c_str());
  struct Case { const char* name; const char* expected; };
  const Case cases[] = {
      {"report.pdf", "report (2).pdf"}, {".bashrc", ".bashrc (1)"}, {"archive.tar.gz", "archive.tar (1).gz"},
      {"name.", "name (1)."},           {"dangling.txt", "dangling (2).txt"},  // a dangling link counts as taken
  };
  for (const auto& c : cases) EXPECT_EQ(make_unique_path(dir / c.name), dir / c.expected) << c.name;
}

}  // namespace
}  // namespace quobra
