// Selecting entries, making stored names safe, and gathering inputs in a
// fixed order.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "adders/input_gathering.h"
#include "job/safe_paths.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

// The rows fix these rules: matching is case-sensitive, a pattern without a slash may match a
// component at any depth, and one with a slash is tied to the start of the name. A star also
// crosses slashes, backslashes in a pattern count as slashes, a lone "[" is literal, and a pattern
// of nothing but slashes matches everything, as the empty one does.
TEST(MatchEntryName, PatternsAgainstStoredNames) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"docs", "docs", true},        {"docs", "docs/a.txt", true},   {"docs", "DOCS/a.txt", true},
      {"docs", "x/docs", true},      {"docs", "docs2/a.txt", false}, {"docs", "xdocs", false},
      {"*.txt", "a/b/c.txt", true},  {"*.TXT", "c.txt", false},      {"a\\b", "a/b", true},
      {"", "anything/at/all", true}, {"///", "x", true},            {"docs/", "docs/a", true},
      {"x/*.txt", "y/x/a.txt", false}, {"x/*.txt", "x/sub/a.txt", true},
      {"*", ".hidden", true},        {"[", "[", true},               {"[", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(match_entry_name(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(SanitizeEntryPath, KeepsOrdinaryPiecesAndRefusesTraversal) {
  using Parts = std::vector<std::string>;
  // The strings are std::string because the last row holds a NUL byte. Its explicit lengths, 5 and
  // 23, keep what follows the NUL, which a plain literal would lose.
  struct Case { std::string name; Parts parts; std::string refusal; };
  const Case cases[] = {
      {"/etc/passwd", {"etc", "passwd"}, ""},
      {"a//./b/", {"a", "b"}, ""},
      {"a/..b", {"a", "..b"}, ""},
      {"a\\..\\b", {}, "path traversal ('..')"},
      {"../x", {}, "path traversal ('..')"},
      {".", {}, "empty name"},
      {"", {}, "empty name"},
      {std::string("a/b\0c", 5), {}, std::string("invalid file name 'b\0c'", 23)},
  };
  // An empty refusal marks a row that must succeed with the given parts.
  for (const auto& c : cases) {
    auto got = sanitize_entry_path(c.name);
    if (c.refusal.empty()) {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, c.parts) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error(), c.refusal) << c.name;
    }
  }
}

TEST(CheckNoSymlink, RefusesLinksAlongThePathOnly) {
  TempDir dir;
  ::mkdir((dir / "real").c_str(), 0755);
  ::symlink("real", (dir / "link").c_str());
  testing::write_file(dir / "file", std::string("x"));
  ::symlink("file", (dir / "filelink").c_str());
  // Components that do not exist yet are no obstacle, as extraction has still to create them.
  EXPECT_TRUE(check_no_symlink_in_path(dir.path(), {"real", "not", "yet"}));
  auto through = check_no_symlink_in_path(dir.path(), {"link", "a.txt"});
  ASSERT_FALSE(through);
  // The message names the link itself, not the longer path that leads through it.
  EXPECT_EQ(through.error(), "'" + (dir / "link") + "' is a symbolic link");
  EXPECT_FALSE(check_no_symlink_in_path(dir.path(), {"filelink"}));  // the last component too
  // The base itself is not examined.
  EXPECT_TRUE(check_no_symlink_in_path(dir / "link", {"a.txt"}));
}

TEST(MakeUniquePath, NumbersBeforeTheExtension) {
  TempDir dir;
  // Neither report.pdf nor dangling.txt exists here, yet both get a number: numbering begins at 1
  // even when the plain name is free, and moves to 2 because (1) is taken.
  testing::write_file(dir / "report (1).pdf", std::string("x"));
  ::symlink("nowhere", (dir / "dangling (1).txt").c_str());
  struct Case { const char* name; const char* expected; };
  const Case cases[] = {
      {"report.pdf", "report (2).pdf"}, {".bashrc", ".bashrc (1)"}, {"archive.tar.gz", "archive.tar (1).gz"},
      {"name.", "name (1)."},           {"dangling.txt", "dangling (2).txt"},  // a dangling link counts as taken
  };
  for (const auto& c : cases) EXPECT_EQ(make_unique_path(dir / c.name), dir / c.expected) << c.name;
}

TEST(SplitPathComponents, OrdinaryUtf8NamesOnly) {
  // The ".." is dropped, not resolved, so "u" stays in the result.
  EXPECT_EQ(split_path_components("/home/u/../x"), (std::vector<std::string>{"home", "u", "x"}));
  EXPECT_EQ(split_path_components("./a/b"), (std::vector<std::string>{"a", "b"}));
  // The byte 0xFF can never occur in UTF-8, so that component is left out.
  EXPECT_EQ(split_path_components("a/\xFF/b"), (std::vector<std::string>{"a", "b"}));
}

TEST(AskOverwrite, NoTerminalGivesNoAnswer) {
  // With a real terminal the call could wait for somebody to type an answer.
  if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal";
  EXPECT_EQ(ask_overwrite("Overwrite?"), OverwriteAnswer::None);
}

// Marks folders with a trailing slash, so one list checks both order and kind.
std::vector<std::string> names_of(const GatheredInputs& g) {
  std::vector<std::string> names;
  for (const auto& e : g.entries) names.push_back(e.entry_name + (e.folder ? "/" : ""));
  return names;
}

TEST(GatherInputs, OrderPathModesAndSkips) {
  TempDir dir;
  std::string docs = dir / "docs";
  ::mkdir(docs.c_str(), 0755);
  // Created out of order on purpose, so the expected list proves the sorting and not the order of
  // creation.
  for (const char* n : {"b.txt", "a.txt", "A.txt", "x", "x.y"}) testing::write_file(docs + "/" + n, std::string(n));
  ::mkdir((docs + "/sub").c_str(), 0700);
  ::mkdir((docs + "/skipme").c_str(), 0700);
  testing::write_file(docs + "/skipme/inner", std::string("i"));
  ::symlink("a.txt", (docs + "/link").c_str());
  ::mkfifo((docs + "/fifo").c_str(), 0600);
  testing::write_file(docs + "/out.qob", std::string("old archive"));

  JobOptions o;
  o.names = {docs};
  o.excludes = {"skipme"};
  o.path_mode = PathMode::NamesOnly;
  ::testing::internal::CaptureStderr();
  GatheredInputs g = gather_inputs(o, docs + "/out.qob");
  std::string warnings = ::testing::internal::GetCapturedStderr();
  // Bytewise order puts "A" (0x41) before "a" (0x61), and "x" before "x.y" because a prefix sorts
  // first.
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"docs/", "docs/A.txt", "docs/a.txt", "docs/b.txt", "docs/sub/",
                                                   "docs/x", "docs/x.y"}));
  // One for the link and one for the FIFO. The excluded folder and the archive being written are
  // skipped without a warning.
  EXPECT_EQ(g.warnings, 2u);
  EXPECT_NE(warnings.find("WARNING: Skipping symbolic link '" + docs + "/link'"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("WARNING: Skipping special file '" + docs + "/fifo'"), std::string::npos) << warnings;
  // Entry 4 is docs/sub/, created with mode 0700.
  EXPECT_EQ(g.entries[4].mode, 0700u);

  o.path_mode = PathMode::NoBaseFolder;
  o.names = {docs + "/sub", docs + "/x"};
  g = gather_inputs(o, dir / "elsewhere.qob");
  // The folder sub is empty, so it adds nothing and the plain file remains.
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"x"}));  // a folder argument's own name is not stored

  o.path_mode = PathMode::FullPaths;
  o.names = {docs + "/../docs/x", dir / "missing"};
  ::testing::internal::CaptureStderr();
  g = gather_inputs(o, dir / "elsewhere.qob");
  warnings = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(g.entries.size(), 1u);
  // The leading slash goes and the ".." is dropped without taking "docs" with it, hence docs/docs.
  EXPECT_EQ(g.entries[0].entry_name, dir.path().substr(1) + "/docs/docs/x");
  EXPECT_NE(warnings.find("WARNING: Cannot find '" + (dir / "missing") + "'"), std::string::npos) << warnings;
}

}  // namespace
}  // namespace quobra
