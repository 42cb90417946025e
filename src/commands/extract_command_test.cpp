// The extractor's form of the extract command: a selection of stored names,
// the folder prefix taken off, and the early stop once the selection is met.
// What an interrupted extraction left behind, for every kind of archive.

#include "commands/extract_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "commands/add_command.h"
#include "job/staged_file.h"
#include "util/unnamed_file.h"
#include "util/file_io.h"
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

// Keeps what a run says; no terminal to ask on.
class KeptConsole final : public ExtractConsole {
 public:
  std::vector<std::string> warnings;

 protected:
  void write_line(std::string_view) override {}
  void write_warning(std::string_view text) override { warnings.emplace_back(text); }
  OverwriteAnswer read_answer(std::string_view) override { return OverwriteAnswer::None; }
};

pid_t dead_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A file of the form of a killed extraction's leftover is never removed.
// Where the file system holds unnamed files no run of ours can have left
// one, so it is the user's or planted, and nothing is said; elsewhere one
// whose writer is provably gone is named by a warning that counts like any
// other, so the run's status is 1, whatever kind of archive is extracted.
TEST(Leftovers, AreNeverRemovedAndNamedOnlyWhereARunCouldLeaveThem) {
  TempDir dir;
  testing::write_file(dir / "a.txt", std::string("entry"));
  JobOptions add;
  add.archive_path = dir / "arc.qob";
  add.names = {dir / "a.txt"};
  add.path_mode = PathMode::NamesOnly;
  add.level_mode = LevelMode::Store;
  add.quiet = true;
  ASSERT_TRUE(create_archive(add));
  const std::string here = "cd '" + dir.path() + "' && ";
  ASSERT_EQ(std::system((here + "zip -q arc.zip a.txt && tar -cf arc.tar a.txt").c_str()), 0) << "zip and tar are the oracles";

  enum class Owner { Gone, GoneOtherUser, GoneButLocked, Running };
  struct Case {
    const char* label;
    bool unnamed_files;  // whether the file system holds them
    Owner owner;
    bool warned;
  };
  const Case cases[] = {
      {"its process is gone", true, Owner::Gone, false},
      {"another user's", true, Owner::GoneOtherUser, false},
      {"no unnamed files, its process is gone", false, Owner::Gone, true},
      {"no unnamed files, another user's", false, Owner::GoneOtherUser, true},
      {"no unnamed files, still written by a process this host cannot see", false, Owner::GoneButLocked, false},
      {"no unnamed files, its process still runs", false, Owner::Running, false},
  };
  struct Restored {
    ~Restored() { set_unnamed_files_refused_for_tests(false); }
  } restored;
  for (const char* archive : {"arc.qob", "arc.zip", "arc.tar"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}: {}", archive, c.label));
      set_unnamed_files_refused_for_tests(!c.unnamed_files);
      const std::string out = dir / "out";
      std::filesystem::remove_all(out);
      ::mkdir(out.c_str(), 0755);
      const pid_t owner = c.owner == Owner::Running ? ::getpid() : dead_pid();
      const std::string leftover = out + fmt::format("/.a.txt.0123abcd.quobra-{}.tmp", owner);
      testing::write_file(leftover, std::string("part of a.txt"));
      if (c.owner == Owner::GoneOtherUser && ::chown(leftover.c_str(), 4242, 4242) != 0) continue;  // not root
      FileHandle writer;
      if (c.owner == Owner::GoneButLocked) {
        writer = FileHandle(::open(leftover.c_str(), O_WRONLY | O_CLOEXEC));
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(writer.get(), F_OFD_SETLK, &lock), 0);
      }
      JobOptions o;
      o.archive_path = dir / archive;
      o.destination_dir = out;
      o.command = CommandCode::ExtractWithPaths;
      o.quiet = true;
      KeptConsole console;
      auto outcome = extract_archive(o, nullptr, console);
      ASSERT_TRUE(outcome) << outcome.error().message;
      EXPECT_EQ(*outcome, c.warned ? 1 : 0);
      EXPECT_EQ(testing::read_file(leftover), testing::bytes_of("part of a.txt"));
      const std::vector<std::string> expected_warnings =
          c.warned ? std::vector<std::string>{fmt::format(kLeftoverWarning, leftover)} : std::vector<std::string>{};
      EXPECT_EQ(console.warnings, expected_warnings);
      EXPECT_EQ(testing::read_file(out + "/a.txt"), testing::read_file(dir / "a.txt"));
    }
  }
}

}  // namespace
}  // namespace quobra
