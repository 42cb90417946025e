// The extractor's form of the extract command: a selection of stored names,
// the folder prefix taken off, and the early stop once the selection is met.
// What an interrupted extraction left behind, for every kind of archive,
// and the folders a failed file takes along.

#include "commands/extract_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "commands/add_command.h"
#include "foreign/foreign_test_support.h"
#include "job/staged_file.h"
#include "util/nameless_file.h"
#include "util/file_io.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

// Stores `names` in `archive` uncompressed, each from its own folder on, so
// that every file's content stands in the archive as written.
bool store(const std::string& archive, std::vector<std::string> names) {
  JobOptions add;
  add.archive_path = archive;
  add.names = std::move(names);
  add.path_mode = PathMode::NamesOnly;
  add.level_mode = LevelMode::Store;
  add.quiet = true;
  return create_archive(add).has_value();
}

class SelectionExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir((dir / "docs").c_str(), 0755);
    ::mkdir((dir / "docs/sub").c_str(), 0755);
    testing::write_file(dir / "docs/a.txt", std::string("first"));
    testing::write_file(dir / "docs/sub/b.txt", std::string("second"));
    testing::write_file(dir / "docs/z.txt", std::string("last file, damaged below"));
    ASSERT_TRUE(store(dir / "s.qob", {dir / "docs"}));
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
  ASSERT_TRUE(store(dir / "dup.qob", {dir / "dup/a", dir / "dup/a", dir / "dup/b"}));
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
  ASSERT_TRUE(store(dir / "arc.qob", {dir / "a.txt"}));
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
    ~Restored() { set_nameless_files_refused_for_tests(false); }
  } restored;
  for (const char* archive : {"arc.qob", "arc.zip", "arc.tar"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}: {}", archive, c.label));
      set_nameless_files_refused_for_tests(!c.unnamed_files);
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

int refuse_link(int, const char*) {
  errno = EIO;
  return -1;
}
int refuse_rename(const char*, const char*, unsigned int) {
  errno = EIO;
  return -1;
}

// A file that could not be written takes the folders made for it along, and
// the destination when the run made it and nothing else went there; a folder
// that stood before the run stays, empty or not. Native and foreign, one
// thread and several.
TEST(FailedFiles, LeaveNoEmptyFoldersBehind) {
  namespace ts = testing_support;
  TempDir dir;
  const std::string payload = "the file's content, damaged below";
  ::mkdir((dir / "corp").c_str(), 0755);
  ::mkdir((dir / "corp/gzip").c_str(), 0755);
  testing::write_file(dir / "corp/gzip/f.txt", payload);
  ASSERT_TRUE(store(dir / "whole.qob", {dir / "corp"}));
  auto bytes = testing::read_file(dir / "whole.qob");
  const auto at = std::search(bytes.begin(), bytes.end(), payload.begin(), payload.end());
  ASSERT_NE(at, bytes.end());
  at[payload.size() - 1] ^= 0x20;
  testing::write_file(dir / "damaged.qob", bytes);

  std::vector<std::uint8_t> tar = ts::tar_header("corp/gzip/f.txt", '0', payload.size());
  ts::append(tar, ts::tar_data(payload));
  ts::append(tar, std::vector<std::uint8_t>(1024, 0));
  ts::save(dir / "whole.tar", tar);
  std::vector<std::uint8_t> cut = ts::tar_header("corp/gzip/f.txt", '0', 5000);
  ts::append(cut, ts::tar_data(payload));
  ts::save(dir / "cut.tar", cut);
  std::string long_name = "corp";
  for (int i = 0; i < 20; ++i) long_name += "/" + std::string(499, 'n');
  long_name += "/f.txt";  // 10,000 bytes and more
  const std::string pax = ts::pax_record("path", long_name);
  std::vector<std::uint8_t> long_tar = ts::tar_header("PaxHeader", 'x', pax.size());
  ts::append(long_tar, ts::tar_data(pax));
  ts::append(long_tar, ts::tar_header("ignored", '0', payload.size()));
  ts::append(long_tar, ts::tar_data(payload));
  ts::append(long_tar, std::vector<std::uint8_t>(1024, 0));
  ts::save(dir / "long.tar", long_tar);

  // The native archive stores corp/ and corp/gzip/ as entries of their own:
  // a run that goes on extracts them whatever becomes of the file.
  struct Case {
    const char* label;
    const char* archive;
    bool refuse_renames;
    bool run_fails;  // otherwise it ends with a warning
    bool folder_entries_stay;
  };
  const Case cases[] = {
      {"damaged native entry", "damaged.qob", false, true, false},
      {"damaged foreign entry", "cut.tar", false, true, false},
      {"name too long to create", "long.tar", false, false, false},
      {"native file that cannot take its name", "whole.qob", true, false, true},
      {"foreign file that cannot take its name", "whole.tar", true, false, false},
  };
  auto folders_under = [](const std::string& root) {
    std::vector<std::string> found;
    if (!testing::exists(root)) return found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      found.push_back(std::filesystem::relative(e.path(), root).string());
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const Case& c : cases) {
    for (std::uint64_t threads : {1, 4}) {
      for (bool corp_stood : {false, true}) {
        SCOPED_TRACE(fmt::format("{}, -mt{}, {}", c.label, threads, corp_stood ? "corp stood" : "new destination"));
        std::filesystem::remove_all(dir / "out");
        const std::string destination = corp_stood ? dir / "out" : dir / "out/new/dest";
        if (corp_stood) {
          ASSERT_TRUE(std::filesystem::create_directories(dir / "out/corp"));
        }
        JobOptions o;
        o.archive_path = dir / c.archive;
        o.destination_dir = destination;
        o.command = CommandCode::ExtractWithPaths;
        o.threads = threads;
        o.quiet = true;
        if (c.refuse_renames) {
          set_staged_rename_for_tests(refuse_rename);
          set_nameless_link_for_tests(refuse_link);
        }
        KeptConsole console;
        auto outcome = extract_archive(o, nullptr, console);
        set_staged_rename_for_tests(nullptr);
        set_nameless_link_for_tests(nullptr);
        EXPECT_EQ(outcome.has_value(), !c.run_fails);
        if (outcome) {
          EXPECT_EQ(*outcome, 1);
        }
        std::vector<std::string> left;
        if (corp_stood) left = {"corp"};
        if (c.folder_entries_stay)
          left = corp_stood ? std::vector<std::string>{"corp", "corp/gzip"}
                            : std::vector<std::string>{"new", "new/dest", "new/dest/corp", "new/dest/corp/gzip"};
        EXPECT_EQ(folders_under(dir / "out"), left);
      }
    }
  }
}

}  // namespace
}  // namespace quobra
