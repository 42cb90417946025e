/*
 * Checks archive naming, program lookup and the window hooks, using real files, folders and links
 * in temporary folders. Naming and lookup cases are mostly tables of inputs and expected results
 * run through one loop. The hooks outlive a single test, so the hook test clears them at its start
 * and clears its own callback again at its end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "launch/archive_naming.h"
#include "launch/archiver_launch.h"
#include "launch/program_location.h"
#include "settings/test_environment.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// The temporary stream closes at the end of the statement, so the file is on disk when the
// function returns.
void touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(ArchiveNaming, DefaultNameFromOneOrSeveralPaths) {
  TempFolder tmp;
  const fs::path root = tmp.path();
  fs::create_directories(root / "Photos.2024");
  fs::create_directories(root / "trip/day one");
  touch(root / "report.tar.gz");
  touch(root / ".bashrc");
  touch(root / ".hidden.txt");
  touch(root / "noext");
  touch(root / "trip/day one/a.png");
  struct Case {
    std::vector<fs::path> paths;
    std::string expected;
  } cases[] = {
      {{root / "Photos.2024"}, "Photos.2024"},          // a folder keeps its dots
      {{root / "Photos.2024/"}, "Photos.2024"},         // trailing separator ignored
      {{root / "Photos.2024/."}, "Photos.2024"},
      {{root / "report.tar.gz"}, "report.tar"},         // only the last extension goes
      {{root / ".bashrc"}, ".bashrc"},                  // only dot is the first character
      {{root / ".hidden.txt"}, ".hidden"},
      {{root / "noext"}, "noext"},
      {{root / "missing.doc"}, "missing"},              // unreadable metadata: a file
      {{root / "trip/day one/a.png", root / "noext"}, "day one"},
      {{fs::path("/a.png"), fs::path("/b.png")}, "archive"},  // the root has no name
      {{fs::path("/")}, "archive"},
      {{root / ".."}, "archive"},
      {{fs::path("rel.txt"), fs::path("x")}, "archive"},       // no parent folder
      {{fs::path(std::string("/tmp/caf\xe9.txt"))}, "caf\xef\xbf\xbd"},
      {{}, "archive"},
  };
  // For "/a.png" and "/b.png" the parent is "/", whose last component is empty, so the name falls
  // back to "archive". "rel.txt" gets there by another way: its parent is already empty. The lone
  // byte e9 is not valid UTF-8 and becomes one U+FFFD before the extension is cut.
  for (const Case& c : cases) {
    // The row without paths has no first element, so the failure message must test for that before
    // indexing.
    EXPECT_EQ(default_archive_name(c.paths), c.expected) << (c.paths.empty() ? "" : c.paths[0].string());
  }
}

TEST(ArchiveNaming, UniquePathCountsFromTwo) {
  TempFolder tmp;
  const fs::path d = tmp.path();
  EXPECT_EQ(unique_archive_path(d, "backup"), d / "backup.qob");
  touch(d / "backup.qob");
  EXPECT_EQ(unique_archive_path(d, "backup"), d / "backup (2).qob");
  touch(d / "backup (2).qob");
  fs::create_directory(d / "backup (3).qob");  // a folder is taken too
  EXPECT_EQ(unique_archive_path(d, "backup"), d / "backup (4).qob");
  // A dangling link has no readable metadata, so the name counts as free.
  fs::create_symlink(d / "nowhere", d / "dangling.qob");
  EXPECT_EQ(unique_archive_path(d, "dangling"), d / "dangling.qob");
}

TEST(ArchiveNaming, NoNameWhenEveryNumberIsTakenAndRunNamesCountForSelfExtractors) {
  TempFolder tmp;
  const fs::path d = tmp.path();
  touch(d / "full.qob");
  // Together with "full.qob" this takes every name the search may try, so the bound here has to
  // follow kLastArchiveNumber.
  for (int n = 2; n <= 9999; ++n) touch(d / ("full (" + std::to_string(n) + ").qob"));
  // Overwriting the first archive would lose it: no name is proposed.
  EXPECT_EQ(unique_archive_path(d, "full"), std::nullopt);
  EXPECT_NE(archive_names_taken_message(d, "full").find("full (9999).qob"), std::string::npos);
  // Freeing just the highest number shows that the search includes its upper bound.
  fs::remove(d / "full (9999).qob");
  EXPECT_EQ(unique_archive_path(d, "full"), d / "full (9999).qob");
  // A self-extractor is written under ".run": those are the names tested.
  EXPECT_EQ(unique_archive_path(d, "full", ".run"), d / "full.run");
  touch(d / "full.run");
  EXPECT_EQ(unique_archive_path(d, "full", ".run"), d / "full (2).run");
}

TEST(ProgramLocation, FindsOnlyARegularFileNamedOxtelInAnyCase) {
  struct Case {
    std::vector<std::string> files, folders, links;
    std::optional<std::string> expected;
  } cases[] = {
      {{"oxtel"}, {}, {}, "oxtel"},
      {{"OXTEL"}, {}, {}, "OXTEL"},
      {{"Oxtel"}, {}, {}, "Oxtel"},
      {{"oxtel.bin", "oxtel2", "xoxtel"}, {}, {}, std::nullopt},
      {{}, {"oxtel"}, {}, std::nullopt},           // a folder is no program
      {{"real"}, {}, {"oxtel"}, "oxtel"},          // a link to a regular file counts
      {{}, {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    for (const auto& f : c.files) touch(tmp.path() / f);
    for (const auto& f : c.folders) fs::create_directory(tmp.path() / f);
    // Each link points to "real", so a row that lists a link must also list that file for the link
    // to lead to a regular file.
    for (const auto& l : c.links) fs::create_symlink(tmp.path() / "real", tmp.path() / l);
    auto found = find_extractor_in(tmp.path());
    // Stops the test on a mismatch, so expected surely holds a value when it is dereferenced
    // below.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
      EXPECT_EQ(found->filename(), *c.expected);
    }
  }
  // A folder that cannot be opened gives no result rather than an exception.
  EXPECT_FALSE(find_extractor_in("/nonexistent-quobra-folder"));
}

TEST(ProgramLocation, ArchiverExactNameWinsOverOtherSpellings) {
  TempFolder tmp;
  // Created first so that it tends to come first in the listing too.
  touch(tmp.path() / "QUOBRA");
  touch(tmp.path() / "quobra");
  auto found = find_archiver_in(tmp.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "quobra");

  TempFolder other;
  // No entry has the exact name here, so the result must come from the listing. "quobra.d" must
  // not match, because whole names are compared.
  touch(other.path() / "Quobra");
  fs::create_directory(other.path() / "quobra.d");
  found = find_archiver_in(other.path());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "Quobra");

  TempFolder folder_only;
  // The folder has the exact name, yet both the direct check and the listing must pass over it.
  fs::create_directory(folder_only.path() / "quobra");
  EXPECT_FALSE(find_archiver_in(folder_only.path()));
}

TEST(ProgramLocation, RunningProgramIsThisTest) {
  auto self = running_program_path();
  ASSERT_TRUE(self);
  // Ties the test to the name of its executable: renaming the build target means changing this
  // text.
  EXPECT_EQ(self->filename(), "launch_test");
}

TEST(ArchiverLaunch, WithoutAWindowBothHooksReportIt) {
  // Assigning nullptr empties the std::function, which restores the state before any window
  // installed its hooks.
  set_archiver_window_hook(nullptr);
  set_save_dialog_hook(nullptr);
  EXPECT_EQ(open_archiver_window_with_request({}), std::string(kNoWindowInThisBuild));
  EXPECT_FALSE(show_save_archive_dialog({}).has_value());
  int calls = 0;
  // The callback holds a reference to the local counter, so it must not stay installed after this
  // test returns.
  set_archiver_window_hook([&](const InitialCompressRequest& r) -> std::optional<std::string> {
    ++calls;
    EXPECT_EQ(r.output, "/x.qob");
    return std::nullopt;
  });
  // The braces fill items with "/a" and output with "/x.qob"; ask_where keeps its default of
  // false.
  EXPECT_EQ(open_archiver_window_with_request({{"/a"}, "/x.qob"}), std::nullopt);
  EXPECT_EQ(calls, 1);
  set_archiver_window_hook(nullptr);
}

}  // namespace
}  // namespace quobra
