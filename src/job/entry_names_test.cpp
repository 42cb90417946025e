// Selecting entries and making stored names safe.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/entry_names.h"
#include "job/entry_patterns.h"

namespace quobra {
namespace {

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

// A compiled list selects what one of its patterns selects alone: plain
// names looked up whole, as the last component and as a folder (in any
// ASCII case), wildcards and invalid patterns as match_entry_name() takes
// them.
TEST(EntryPatterns, SelectWhatAnyOneOfThemSelects) {
  const std::vector<std::vector<std::string>> lists = {
      {},
      {""},
      {"docs", "x/*.txt", "["},
      {"DOCS\\sub\\", "a.txt", "*.log", "[!a]*"},
      {"d/e", "f?le", "\xff", "caf\xc3\xa9"},
  };
  const char* names[] = {"docs",      "docs/a.txt", "DOCS/a.txt", "x/docs",      "docs2/a.txt", "xdocs",
                         "docs/sub/b", "docs/Sub/b", "x/sub/a.txt", "y/x/a.txt",   "a.txt",       "q/a.txt",
                         "run.log",   "[",          "a",          "d/e/f",       "d/e",         "c/d/e",
                         "file",      "x/fYle",     "\xff",      "d/\xff",     "CAF\xc3\xa9/x", "docs/",
                         ""};
  for (const auto& list : lists) {
    const EntryPatterns patterns(list);
    for (const char* name : names) {
      bool expected = false;
      for (const auto& pattern : list) expected = expected || match_entry_name(pattern, name);
      EXPECT_EQ(patterns.any_matches(name), expected) << name << " against " << list.size() << " patterns";
    }
    EXPECT_EQ(patterns.empty(), list.empty());
  }
}

TEST(SanitizeEntryPath, KeepsOrdinaryPiecesAndRefusesTraversal) {
  using Parts = std::vector<std::string>;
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

TEST(SplitPathComponents, OrdinaryUtf8NamesOnly) {
  EXPECT_EQ(split_path_components("/home/u/../x"), (std::vector<std::string>{"home", "u", "x"}));
  EXPECT_EQ(split_path_components("./a/b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_path_components("a/\xFF/b"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quobra
