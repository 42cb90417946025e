// Gathering inputs in a fixed order.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adders/input_gathering.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

std::vector<std::string> names_of(const GatheredInputs& g) {
  std::vector<std::string> names;
  for (const auto& e : g.entries) names.push_back(e.entry_name + (e.folder ? "/" : ""));
  return names;
}

// Runs gather_inputs over a real temporary tree, once for each path mode; the later runs reuse the
// files made for the first.
TEST(GatherInputs, OrderPathModesAndSkips) {
  TempDir dir;
  std::string docs = dir / "docs";
  ::mkdir(docs.c_str(), 0755);
  // Written out of order, so the sorted list below cannot simply echo the order of creation; x and
  // x.y check that a prefix sorts first.
  for (const char* n : {"b.txt", "a.txt", "A.txt", "x", "x.y"}) testing::write_file(docs + "/" + n, std::string(n));
  ::mkdir((docs + "/sub").c_str(), 0700);
  ::mkdir((docs + "/skipme").c_str(), 0700);
  testing::write_file(docs + "/skipme/inner", std::string("i"));
  ::symlink("a.txt", (docs + "/link").c_str());
  ::mkfifo((docs + "/fifo").c_str(), 0600);
  // Lies inside the scanned folder and is also the output path below, so it must be missing from
  // the entries.
  testing::write_file(docs + "/out.qob", std::string("old archive"));

  JobOptions o;
  o.names = {docs};
  o.excludes = {"skipme"};
  o.path_mode = PathMode::NamesOnly;
  ::testing::internal::CaptureStderr();
  GatheredInputs g = gather_inputs(o, docs + "/out.qob");
  std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"docs/", "docs/A.txt", "docs/a.txt", "docs/b.txt", "docs/sub/",
                                                   "docs/x", "docs/x.y"}));
  // Only the link and the pipe count: the excluded folder and the output archive are left out
  // without a warning.
  EXPECT_EQ(g.warnings, 2u);
  EXPECT_NE(warnings.find("WARNING: Skipping symbolic link '" + docs + "/link'"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("WARNING: Skipping special file '" + docs + "/fifo'"), std::string::npos) << warnings;
  // Index 4 is docs/sub/, created above with mode 0700.
  EXPECT_EQ(g.entries[4].mode, 0700u);

  o.path_mode = PathMode::NoBaseFolder;
  o.names = {docs + "/sub", docs + "/x"};
  g = gather_inputs(o, dir / "elsewhere.qob");
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"x"}));  // a folder argument's own name is not stored

  o.path_mode = PathMode::FullPaths;
  o.names = {docs + "/../docs/x", dir / "missing"};
  ::testing::internal::CaptureStderr();
  g = gather_inputs(o, dir / "elsewhere.qob");
  warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(g.entries.size(), 1u);
  // The leading slash goes, and the ".." piece is dropped rather than resolved, which leaves docs
  // in the name twice.
  EXPECT_EQ(g.entries[0].entry_name, dir.path().substr(1) + "/docs/docs/x");
  EXPECT_NE(warnings.find("WARNING: Cannot find '" + (dir / "missing") + "'"), std::string::npos) << warnings;
}

}  // namespace
}  // namespace quobra
