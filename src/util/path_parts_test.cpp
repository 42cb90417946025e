// Splitting a path at its last '/', and joining a name to a folder.

#include <gtest/gtest.h>

#include "util/path_parts.h"

namespace quobra {
namespace {

TEST(PathParts, SplitAtTheLastSlash) {
  // Each row gives one path and the answers of all five functions to it, so a row shows where they
  // differ: for "/a" the text before the slash is "" but the parent folder is "/".
  struct Case {
    std::string_view path, last, prefix;
    std::optional<std::string_view> before;
    std::string_view parent, parent_or_dot;
  };
  // A path without '/' must give no value in `before`, not an empty one: "a" expects nullopt where
  // "/a" expects "".
  const Case cases[] = {
      {"", "", "", std::nullopt, "", "."},
      {"a", "a", "", std::nullopt, "", "."},
      {"/", "", "/", "", "/", "/"},
      {"/a", "a", "/", "", "/", "/"},
      {"a/", "", "a/", "a", "a", "a"},
      {"/a/b", "b", "/a/", "/a", "/a", "/a"},
      {"a//b", "b", "a//", "a/", "a/", "a/"},
      {"//a", "a", "//", "/", "/", "/"},
      {"a/b.txt", "b.txt", "a/", "a", "a", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_last_component(c.path), c.last) << c.path;
    EXPECT_EQ(path_folder_prefix(c.path), c.prefix) << c.path;
    EXPECT_EQ(path_before_last_slash(c.path), c.before) << c.path;
    EXPECT_EQ(path_parent_folder(c.path), c.parent) << c.path;
    EXPECT_EQ(path_parent_folder_or_dot(c.path), c.parent_or_dot) << c.path;
  }
}

TEST(PathParts, JoinANameToAFolder) {
  struct Case {
    std::string_view folder, name, joined;
  };
  // Doubled slashes are kept, so "/f//" stays as it is, and an empty name still gets the
  // separator: "f" and "" give "f/".
  const Case cases[] = {
      {"", "a", "a"}, {"/", "a", "/a"}, {"f", "a", "f/a"}, {"f/", "a", "f/a"}, {"/f//", "a", "/f//a"}, {"f", "", "f/"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_joined(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

}  // namespace
}  // namespace quobra
