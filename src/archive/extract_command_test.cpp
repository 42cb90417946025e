// The extractor's form of the extract command: a selection of stored names,
// the folder prefix taken off, and the early stop once the selection is met.

#include "commands/extract_command.h"

#include <gtest/gtest.h>

#include "commands/add_command.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

class SelectionExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir / "docs").c_str(), 0755);
    ::mkdir((dir / "docs/sub").c_str(), 0755);
    testing::write_file(dir / "docs/a.txt", std::string("first"));
    testing::write_file(dir / "docs/sub/b.txt", std::string("second"));
    testing::write_file(dir / "docs/z.txt", std::string("last file, damaged below"));
    JobOptions add;
    add.archive_path = dir / "s.qob";
    add.names = {dir / "docs"};
    add.path_mode = PathMode::NamesOnly;
    add.level_mode = LevelMode::Store;
    add.quiet = true;
    ASSERT_TRUE(create_archive(add));
    // Spoil the data of the last file: only a run that reads it notices.
    auto bytes = testing::read_file(dir / "s.qob");
    std::string text(bytes.begin(), bytes.end());
    auto at = text.find("damaged below");
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x20;
    testing::write_file(dir / "s.qob", bytes);
  }
  JobOptions extract_options() const {
    JobOptions o;
    o.archive_path = dir / "s.qob";
    o.destination_dir = dir / "out";
    o.command = CommandCode::ExtractWithPaths;
    o.quiet = true;
    o.names = {"nothing/selects/this"};  // names are not consulted with a selection
    o.excludes = {"*"};
    return o;
  }
  TempDir dir;
};

TEST_F(SelectionExtract, WritesTheSelectionWithoutItsPrefixAndStops) {
  EntrySelection selection{"DOCS/", {"docs/a.txt", "docs/sub/b.txt"}};
  auto outcome = extract_archive(extract_options(), &selection);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, 0);
  EXPECT_EQ(testing::list_folder(dir / "out"), (std::vector<std::string>{"a.txt", "sub"}));
  EXPECT_EQ(testing::list_folder(dir / "out/sub"), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(current_entry_name(), dir / "out/sub/b.txt");
}

TEST_F(SelectionExtract, WithoutASelectionTheWholeArchiveIsRead) {
  JobOptions o = extract_options();
  o.names.clear();
  o.excludes.clear();
  auto outcome = extract_archive(o, nullptr);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, CommandErrorKind::Damaged);
  EXPECT_EQ(outcome.error().message, "CRC mismatch in 'docs/z.txt': the archive is damaged. The file was not kept.");
  EXPECT_FALSE(testing::exists(dir / "out/docs/z.txt"));  // the file being written is removed
  EXPECT_TRUE(testing::exists(dir / "out/docs/a.txt"));   // earlier ones stay
}

TEST_F(SelectionExtract, NamesOutsideThePrefixKeepTheirPath) {
  EntrySelection selection{"sub/", {"docs/a.txt"}};
  auto outcome = extract_archive(extract_options(), &selection);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_TRUE(testing::exists(dir / "out/docs/a.txt"));
}

// A name stored twice counts once: the run goes on to the other selected
// names instead of stopping with them missing.
TEST_F(SelectionExtract, DuplicateNamesDoNotCompleteTheSelection) {
  ::mkdir((dir / "dup").c_str(), 0755);
  testing::write_file(dir / "dup/a", std::string("a"));
  testing::write_file(dir / "dup/b", std::string("b"));
  JobOptions add;
  add.archive_path = dir / "dup.qob";
  add.names = {dir / "dup/a", dir / "dup/a", dir / "dup/b"};
  add.path_mode = PathMode::NamesOnly;
  add.level_mode = LevelMode::Store;
  add.quiet = true;
  ASSERT_TRUE(create_archive(add));
  JobOptions o = extract_options();
  o.archive_path = dir / "dup.qob";
  o.overwrite_mode = OverwriteMode::Overwrite;
  EntrySelection selection{"", {"a", "b"}};
  auto outcome = extract_archive(o, &selection);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, 0);
  EXPECT_EQ(testing::list_folder(dir / "out"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quobra
