// The wildcard matcher, and its use over the file system when files are
// gathered for a new archive.

#include "job/wildcard_match.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "adders/input_gathering.h"
#include "adders/wildcard_expand.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Names = std::vector<std::string>;

// The table pins down how text is counted and how sets are read. A question mark takes one UTF-8
// character, so é needs one although it has two bytes, while a stray byte such as 0xFF counts as a
// character of its own. A ']' directly after '[' or '[!' belongs to the set, so "[]]" matches "]"
// but "[]" is an unclosed set and matches only itself.
TEST(WildcardMatch, PatternsAgainstTexts) {
  struct Case { const char* pattern; const char* text; bool match; };
  const Case cases[] = {
      // stars and question marks, across '/' and over a leading dot
      {"*", "", true},              {"*", ".hidden", true},         {"*.txt", "a/b/c.txt", true},
      {"a*b*c", "aXbYbZc", true},   {"a*b", "ab/", false},          {"**", "x/y", true},
      {"?", "", false},             {"?", "/", true},               {".?", ".a", true},
      {"?x", ".x", true},           {"a?c", "a\xC3\xA9" "c", true},  // one character, two bytes
      {"??", "\xC3\xA9", false},    {"?", "\xFF", true},            {"\xFF", "\xFF", true},
      // case counts, no locale
      {"*.TXT", "c.txt", false},    {"A", "a", false},              {"[a-z]", "B", false},
      // sets
      {"[abc]", "b", true},         {"[abc]", "d", false},          {"[!abc]", "d", true},
      {"[!abc]", "a", false},       {"[a-c]x", "bx", true},         {"[a-]", "-", true},
      {"[-a]", "-", true},          {"[]]", "]", true},             {"[!]]", "]", false},
      {"[!]]", "a", true},          {"[]a]", "a", true},            {"[z-a]", "m", false},
      {"[é]", "é", true},           {"[à-ü]", "é", true},           {"[!a]", "/", true},
      {"[*]", "*", true},           {"[*]", "x", false},            {"[?]", "?", true},
      {"x[", "x[", true},           {"[", "[", true},               {"[", "a", false},  // invalid: literal
      {"a[b", "a[b", true},         {"[!]", "[!]", true},           {"[]", "[]", true},
      {"\\", "\\", true},           {"a\\*", "a\\bc", true},        // no escape character
  };
  for (const auto& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.match) << "'" << c.pattern << "' vs '" << c.text << "'";
}

// What the refused patterns share is a set that is never closed; a ']' without a '[' before it is
// ordinary text. compile() refuses them, whereas wildcard_match() in the table above falls back to
// comparing them literally.
TEST(WildcardMatch, InvalidPatternsAreRefused) {
  for (const char* bad : {"[", "a[b", "[!", "[]", "[!]", "x[abc"}) EXPECT_FALSE(WildcardPattern::compile(bad)) << bad;
  for (const char* good : {"", "*", "[]]", "[!]]", "a]", "]"}) EXPECT_TRUE(WildcardPattern::compile(good)) << good;
  EXPECT_TRUE(has_wildcard_chars("a[1].txt"));
  EXPECT_FALSE(has_wildcard_chars("plain/name.txt"));
}

// The text holds no 'b', so a matcher that went back to every earlier star would try a
// combinatorial number of splits before giving up. No time is measured: such a matcher would show
// as a test that does not end.
TEST(WildcardMatch, LongHostileTextStaysQuick) {
  std::string text(4096, 'a');
  EXPECT_FALSE(wildcard_match("*a*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(wildcard_match("*a*a*a*a*a*a*a*a*", text));
}

// Builds a small tree in a temporary folder and makes that the working directory, so that the
// tests can use short relative patterns and compare the results literally.
class WildcardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdir makes one level at a time, so docs has to come before docs/sub.
    for (const char* folder : {"docs", "docs/sub", "other", "locked"}) ::mkdir((dir / folder).c_str(), 0755);
    // docs/a.txt and docs/A.txt are two files only on a file system that tells case apart.
    // a[1].txt is a real name that also reads as a pattern.
    for (const char* file : {"docs/b.txt", "docs/a.txt", "docs/A.txt", "docs/.hidden.txt", "docs/c.md",
                             "docs/sub/d.txt", "other/e.txt", "locked/f.txt", "a[1].txt"})
      testing::write_file(dir / file, std::string(file));
    ::chdir(dir.path().c_str());
  }
  // The working directory belongs to the whole process, and TearDown runs before the member dir is
  // destroyed, so the process has left the folder by then.
  void TearDown() override { ::chdir("/"); }
  TempDir dir;
};

TEST_F(WildcardFiles, ExpandsComponentByComponentInByteOrder) {
  struct Case { const char* pattern; Names paths; };
  const std::vector<Case> cases = {
      {"docs/*.txt", {"docs/.hidden.txt", "docs/A.txt", "docs/a.txt", "docs/b.txt"}},
      {"docs/[ab].txt", {"docs/a.txt", "docs/b.txt"}},
      {"*/*.txt", {"docs/.hidden.txt", "docs/A.txt", "docs/a.txt", "docs/b.txt", "locked/f.txt", "other/e.txt"}},
      {"d*/s?b/*", {"docs/sub/d.txt"}},
      {"./docs/?.md", {"./docs/c.md"}},
      {"*s/", {"docs"}},            // a trailing '/' keeps only folders
      {"docs//s*", {"docs/sub"}},
      {"nothing*", {}},
  };
  for (const auto& c : cases) {
    WildcardExpansion got = expand_wildcard_path(c.pattern);
    EXPECT_FALSE(got.invalid) << c.pattern;
    EXPECT_EQ(got.paths, c.paths) << c.pattern;
  }
  EXPECT_EQ(expand_wildcard_path(dir.path() + "/o*/*").paths, Names{dir.path() + "/other/e.txt"});
  EXPECT_TRUE(expand_wildcard_path("docs/[x").invalid);
}

TEST_F(WildcardFiles, UnreadableFoldersArePassedOver) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ::chmod("locked", 0);
  // locked/f.txt is the one file that could match, so an empty list shows that the failed opendir
  // merely yielded no names.
  EXPECT_EQ(expand_wildcard_path("*/f*").paths, Names{});
  ::chmod("locked", 0755);
}

// Marks folder entries with a trailing '/', so that one list of strings checks name, kind and
// order together.
std::vector<std::string> names_of(const GatheredInputs& g) {
  std::vector<std::string> names;
  for (const auto& e : g.entries) names.push_back(e.entry_name + (e.folder ? "/" : ""));
  return names;
}

// Three of the six names yield an entry and three a warning; a name that fails does not stop those
// after it. "[" is no existing file, so it is tried as a pattern and reported as invalid, not as
// missing.
TEST_F(WildcardFiles, GatheringExpandsNamesAndWarnsInOrder) {
  JobOptions o;
  o.names = {"a[1].txt", "nothing*", "[", "docs/*.md", "gone.txt", "docs/sub/*"};
  o.excludes = {"*.hidden*"};
  ::testing::internal::CaptureStderr();
  GatheredInputs g = gather_inputs(o, dir / "out.qob");
  std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(names_of(g), (Names{"a[1].txt", "docs/c.md", "docs/sub/d.txt"}));  // a[1].txt exists: taken as it is
  EXPECT_EQ(warnings,
            "WARNING: No files match 'nothing*'\n"
            "WARNING: Invalid wildcard pattern '['\n"
            "WARNING: Cannot find 'gone.txt'\n");
  EXPECT_EQ(g.warnings, 3u);

  // The new excludes replace the old ones, so docs/.hidden.txt is listed now. "sub" takes
  // docs/sub/d.txt out along with its folder.
  o.names = {"docs"};
  o.excludes = {"sub", "*.TXT"};  // a folder's exclude skips its contents; case counts
  g = gather_inputs(o, dir / "out.qob");
  EXPECT_EQ(names_of(g), (Names{"docs/", "docs/.hidden.txt", "docs/A.txt", "docs/a.txt", "docs/b.txt", "docs/c.md"}));
  EXPECT_EQ(g.warnings, 0u);
}

// A name that is not UTF-8 cannot be stored; given itself (a drop on the
// window, a wildcard of the command line) it is skipped with the warning it
// gets inside a folder, never stored under the name of the folder above it.
TEST_F(WildcardFiles, NamesThatAreNotUnicodeAreSkippedWhereverTheyAreGiven) {
  ::mkdir("odd", 0755);
  ::mkdir("odd/\xfd" "dir", 0755);
  // The literals are split after the hex escapes because '1', '2' and 'd' are hex digits
  // themselves and would be read as part of the escape.
  for (const char* file : {"odd/ok.txt", "odd/bad\xff" "1", "odd/bad\xfe" "2", "odd/\xfd" "dir/in.txt"})
    testing::write_file(dir / file, std::string("x"));
  const std::string skipped = "WARNING: Skipping non-Unicode file name in 'odd'\n";
  // One warning each for the two bad files and the bad folder; the file inside that folder adds no
  // fourth.
  const std::string three = skipped + skipped + skipped;
  struct Case {
    const char* what;
    std::vector<std::string> names;
    PathMode mode;
    Names entries;
    std::string warnings;
  };
  // What counts is the name that would be stored. With full paths, in.txt carries the name of its
  // bad folder and is skipped, the bad byte shown as U+FFFD in the warning; with names only, the
  // folder is no part of the stored name and the file is taken.
  const Case cases[] = {
      {"dropped on the window", {"odd/ok.txt", "odd/bad\xff" "1", "odd/bad\xfe" "2", "odd/\xfd" "dir"},
       PathMode::NamesOnly, {"ok.txt"}, three},
      {"a wildcard of the command line", {"odd/*"}, PathMode::FullPaths, {"odd/ok.txt"}, three},
      {"a file under a folder that is not Unicode", {"odd/\xfd" "dir/in.txt"}, PathMode::FullPaths, {},
       "WARNING: Skipping non-Unicode file name in 'odd/\ufffd" "dir'\n"},
      {"the same file by its name alone", {"odd/\xfd" "dir/in.txt"}, PathMode::NamesOnly, {"in.txt"}, ""},
      {"inside a folder", {"odd"}, PathMode::FullPaths, {"odd/", "odd/ok.txt"}, three},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JobOptions o;
    o.names = c.names;
    o.path_mode = c.mode;
    ::testing::internal::CaptureStderr();
    GatheredInputs g = gather_inputs(o, dir / "out.qob");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warnings);
    EXPECT_EQ(names_of(g), c.entries);
    // Each warning is one line, so the line breaks in the expected text give the count the result
    // must report.
    EXPECT_EQ(g.warnings, static_cast<std::uint32_t>(std::count(c.warnings.begin(), c.warnings.end(), '\n')));
  }
}

// The archive path is spelled with a detour through "..", while the inputs reach the same file
// through a relative wildcard and an absolute folder. Comparing the strings alone would miss it.
TEST_F(WildcardFiles, TheArchiveBeingWrittenIsNotAdded) {
  testing::write_file(dir / "docs/out.qob", std::string("old archive"));
  JobOptions o;
  o.names = {"docs/*", dir / "docs"};
  ::testing::internal::CaptureStderr();
  GatheredInputs g = gather_inputs(o, "./docs/../docs/out.qob");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  for (const auto& e : g.entries) EXPECT_FALSE(e.entry_name.ends_with("out.qob")) << e.entry_name;
  EXPECT_EQ(g.warnings, 0u);
  // Another file of the same name elsewhere is added.
  g = gather_inputs(o, dir / "other/out.qob");
  EXPECT_EQ(std::count_if(g.entries.begin(), g.entries.end(), [](const AddEntry& e) { return e.entry_name.ends_with("/out.qob"); }), 2);
}

TEST_F(WildcardFiles, EmptyFoldersOldTimesAndCancel) {
  ::mkdir("empty", 0755);
  testing::write_file(dir / "old.txt", std::string("old"));
  // The first element is the access time, left alone by UTIME_OMIT; the second is the modification
  // time. At -86400 seconds it lies before the epoch, and the entry is expected to hold 0 instead
  // of a wrapped, huge number.
  struct timespec times[2] = {{0, UTIME_OMIT}, {-86400, 0}};  // a day before 1970
  ASSERT_EQ(::utimensat(AT_FDCWD, "old.txt", times, 0), 0);
  JobOptions o;
  o.names = {"empty", "old.txt"};
  GatheredInputs g = gather_inputs(o, dir / "out.qob");
  ASSERT_EQ(names_of(g), (Names{"empty/", "old.txt"}));  // an empty folder is one entry
  EXPECT_EQ(g.entries[0].size, 0u);
  EXPECT_EQ(g.entries[1].mtime, 0u);

  // Once cancelled, no further folder is read; what is already listed stays
  // for the add command to discard.
  o.names = {"docs"};
  // The flag is shared by the whole process, so it is cleared right after the call, before a check
  // can fail; left set, it would cut short the gathering in later tests.
  CANCEL_REQUESTED = true;
  g = gather_inputs(o, dir / "out.qob");
  CANCEL_REQUESTED = false;
  EXPECT_EQ(names_of(g), Names{"docs/"});
}

}  // namespace
}  // namespace quobra
