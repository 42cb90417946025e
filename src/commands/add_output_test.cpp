// The add command's output under failure: a write that fails at any point, a
// self-extractor whose building fails and a cancelled run leave no temporary
// part behind, and whatever archive already had those names stays as it was.
//
// The failures are injected through the file-write seam. This binary lives in
// a folder of its own, so that a stand-in extractor can sit beside it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "commands/add_command.h"
#include "split/sfx_format.h"
#include "util/file_io.h"
#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// Writes succeed until the budget is spent, then fail as on a full disk; a
// write of exactly one trailer's size fails when asked (the last step of
// building a self-extractor). Either way the seam can also request a cancel.
std::atomic<std::int64_t> g_budget{0};
std::atomic<bool> g_fail_trailer{false};
std::atomic<bool> g_cancel_on_write{false};

ssize_t failing_write(int fd, const void* data, std::size_t size) {
  if (g_cancel_on_write) CANCEL_REQUESTED = true;
  if (g_fail_trailer && size == kSfxTrailerSize) {
    errno = EIO;
    return -1;
  }
  std::int64_t left = g_budget.load();
  if (left <= 0) {
    errno = ENOSPC;
    return -1;
  }
  std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(left));
  g_budget -= static_cast<std::int64_t>(n);
  return ::write(fd, data, n);
}

struct InjectedWrites {
  InjectedWrites(std::int64_t budget, bool fail_trailer, bool cancel) {
    g_budget = budget;
    g_fail_trailer = fail_trailer;
    g_cancel_on_write = cancel;
    set_file_write_hook(&failing_write);
  }
  ~InjectedWrites() {
    set_file_write_hook(nullptr);
    CANCEL_REQUESTED = false;
  }
};

std::string program_folder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

class AddOutput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::write_file(program_folder() + "/oxtel", Bytes(3000, 0x5A));
  }
  static void TearDownTestSuite() { ::unlink((program_folder() + "/oxtel").c_str()); }

  void SetUp() override {
    ::mkdir((dir_ / "data").c_str(), 0755);
    for (int i = 0; i < 6; ++i) testing::write_file(dir_ / ("data/f" + std::to_string(i)), random_bytes(200000, i));
  }

  JobOptions options(bool split, bool sfx) const {
    JobOptions o;
    o.archive_path = dir_ / "x.qob";
    o.names = {dir_ / "data"};
    o.level_mode = LevelMode::Store;
    o.threads = 1;
    o.quiet = true;
    o.overwrite_mode = OverwriteMode::Overwrite;
    o.make_sfx = sfx;
    if (split) o.volume_size = 65536;
    return o;
  }

  // An earlier archive under the names the run writes: the first file and
  // three further volumes.
  std::vector<std::pair<std::string, Bytes>> plant_earlier_set(bool sfx) const {
    for (const auto& name : testing::list_folder(dir_.path()))
      if (name != "data") ::unlink((dir_ / name).c_str());
    std::vector<std::pair<std::string, Bytes>> planted = {
        {sfx ? "x.run" : "x.qob", random_bytes(5000, 100)},
        {"x.q01", random_bytes(4000, 101)},
        {"x.q02", random_bytes(3000, 102)},
        {"x.q03", random_bytes(2000, 103)},
    };
    for (const auto& [name, bytes] : planted) testing::write_file(dir_ / name, bytes);
    return planted;
  }

  void expect_untouched(const std::vector<std::pair<std::string, Bytes>>& planted) const {
    std::vector<std::string> names = {"data"};
    for (const auto& [name, bytes] : planted) {
      EXPECT_EQ(testing::read_file(dir_ / name), bytes) << name;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing::list_folder(dir_.path()), names);
  }

  TempDir dir_;
};

TEST_F(AddOutput, WorksWithTheStandInExtractor) {
  for (bool split : {false, true}) {
    auto outcome = create_archive(options(split, true));
    ASSERT_TRUE(outcome) << outcome.error().message;
    auto found = probe_sfx_trailer(dir_ / "x.run");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->archive_offset, 3000u);
    EXPECT_EQ(testing::exists(dir_ / "x.q01"), split);
  }
}

TEST_F(AddOutput, FullDiskAtAnyPointLeavesTheEarlierSetAsItWas) {
  struct Case { bool split, sfx; };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    for (std::int64_t budget : {0, 1, 100000, 300000, 1000000}) {
      SCOPED_TRACE(::testing::Message() << "split " << c.split << " sfx " << c.sfx << " budget " << budget);
      auto planted = plant_earlier_set(c.sfx);
      CommandOutcome outcome;
      {
        InjectedWrites full(budget, false, false);
        outcome = create_archive(options(c.split, c.sfx));
      }
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().kind, CommandErrorKind::Fatal);
      EXPECT_NE(outcome.error().message.find(os_error_text(ENOSPC)), std::string::npos) << outcome.error().message;
      expect_untouched(planted);
    }
  }
}

TEST_F(AddOutput, FailedSelfExtractorBuildKeepsTheEarlierOne) {
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "single");
    auto planted = plant_earlier_set(true);
    CommandOutcome outcome;
    {
      InjectedWrites trailer_fails(std::numeric_limits<std::int64_t>::max(), true, false);
      outcome = create_archive(options(split, true));
    }
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Cannot create '" + (dir_ / "x.run") + "': " + os_error_text(EIO));
    expect_untouched(planted);
  }
}

TEST_F(AddOutput, CancelledRunLeavesNothing) {
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "single");
    auto planted = plant_earlier_set(false);
    CommandOutcome outcome;
    {
      InjectedWrites cancelled(std::numeric_limits<std::int64_t>::max(), false, true);
      outcome = create_archive(options(split, false));
    }
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Cancelled.");
    expect_untouched(planted);
  }
}

// The other run's archive, planted at the output's name during the first
// write of this one: after its check, long before its rename.
std::string g_planted_path;
const Bytes kOtherRunsArchive = random_bytes(7000, 200);

ssize_t write_planting_other_archive(int fd, const void* data, std::size_t size) {
  if (!g_planted_path.empty()) {
    testing::write_file(g_planted_path, kOtherRunsArchive);
    g_planted_path.clear();
  }
  return ::write(fd, data, size);
}

// Two adds of one name at once: the later one to finish never replaces the
// earlier one's archive, but is refused as an existing archive is at the
// start, and leaves nothing of its own; only asked-for overwriting replaces.
TEST_F(AddOutput, AnArchiveThatAppearsMeanwhileIsKeptUnlessOverwriting) {
  struct Case { bool split, sfx; OverwriteMode mode; };
  const Case cases[] = {
      {false, false, OverwriteMode::Skip}, {true, false, OverwriteMode::Skip}, {false, true, OverwriteMode::Skip},
      {true, true, OverwriteMode::Rename}, {false, false, OverwriteMode::Ask}, {false, false, OverwriteMode::Overwrite},
      {true, true, OverwriteMode::Overwrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "split " << c.split << " sfx " << c.sfx << " mode "
                                      << static_cast<int>(c.mode));
    for (const auto& name : testing::list_folder(dir_.path()))
      if (name != "data") ::unlink((dir_ / name).c_str());
    const std::string output = dir_ / (c.sfx ? "x.run" : "x.qob");
    JobOptions o = options(c.split, c.sfx);
    o.overwrite_mode = c.mode;
    CommandOutcome outcome;
    g_planted_path = output;
    set_file_write_hook(&write_planting_other_archive);
    outcome = create_archive(o);
    set_file_write_hook(nullptr);
    ASSERT_TRUE(g_planted_path.empty());
    if (c.mode == OverwriteMode::Overwrite) {
      ASSERT_TRUE(outcome) << outcome.error().message;
      EXPECT_NE(testing::read_file(output), kOtherRunsArchive);
      continue;
    }
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CommandErrorKind::Fatal);
    EXPECT_EQ(outcome.error().message,
              "Archive '" + output +
                  "' already exists. Adding to an existing archive is not supported;\nuse -o+ to overwrite it, or "
                  "choose another name.");
    expect_untouched({{c.sfx ? "x.run" : "x.qob", kOtherRunsArchive}});
  }
}

// The user's own files at the volume names of a new split archive, there
// from the start or put there while it was written: the add is refused,
// naming the file as one that is not part of the archive, and leaves them as
// they were; asked-for overwriting replaces those the new set needs.
TEST_F(AddOutput, FilesAtTheVolumeNamesAreTheUsersUnlessOverwriting) {
  struct Case {
    OverwriteMode mode;
    bool meanwhile;  // planted during the first write, after the start's checks
  };
  const Case cases[] = {
      {OverwriteMode::Skip, false}, {OverwriteMode::Ask, false}, {OverwriteMode::Skip, true},
      {OverwriteMode::Overwrite, false}, {OverwriteMode::Overwrite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << (c.meanwhile ? ", meanwhile" : ""));
    for (const auto& name : testing::list_folder(dir_.path()))
      if (name != "data") ::unlink((dir_ / name).c_str());
    const std::vector<std::pair<std::string, Bytes>> mine = {
        {"x.q01", random_bytes(100, 1)}, {"x.q02", random_bytes(100, 2)}, {"x.q40", random_bytes(100, 3)}};
    if (!c.meanwhile)
      for (const auto& [name, bytes] : mine) testing::write_file(dir_ / name, bytes);
    JobOptions o = options(true, false);
    o.overwrite_mode = c.mode;
    CommandOutcome outcome;
    if (c.meanwhile) {
      g_planted_path = dir_ / "x.q01";
      set_file_write_hook(&write_planting_other_archive);
      outcome = create_archive(o);
      set_file_write_hook(nullptr);
      ASSERT_TRUE(g_planted_path.empty());
      if (c.mode != OverwriteMode::Overwrite) {
        ASSERT_FALSE(outcome);
        EXPECT_EQ(testing::read_file(dir_ / "x.q01"), kOtherRunsArchive);
        EXPECT_EQ(testing::list_folder(dir_.path()), (std::vector<std::string>{"data", "x.q01"}));
      }
    } else {
      outcome = create_archive(o);
    }
    if (c.mode == OverwriteMode::Overwrite) {
      ASSERT_TRUE(outcome) << outcome.error().message;
      // The set is 1.2 MB in volumes of 64 KiB: x.q01 and x.q02 are its own
      // now, and x.q40, past its end, stays the user's.
      EXPECT_NE(testing::read_file(dir_ / "x.q02"), mine[1].second);
      if (!c.meanwhile) {
        EXPECT_EQ(testing::read_file(dir_ / "x.q40"), mine[2].second);
      }
      continue;
    }
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CommandErrorKind::Fatal);
    EXPECT_EQ(outcome.error().message,
              "Cannot create '" + (dir_ / "x.qob") + "': the volume name '" + (dir_ / "x.q01") +
                  "' is taken by a file that is not part of this archive;\nuse -o+ to replace that file, or choose "
                  "another name.");
    if (!c.meanwhile) {
      std::vector<std::pair<std::string, Bytes>> untouched = mine;
      expect_untouched(untouched);
    }
  }
}

// Where the folder holds no nameless files, every temporary of the run is
// named with its process id. Files already at those names (a dead process's
// of the same id, or planted) are not the run's: it writes beside them and
// neither truncates nor removes one.
TEST_F(AddOutput, FilesAtTheNamesOfItsTemporariesAreNotTheRunsOwn) {
  struct NamedTemporaries {
    NamedTemporaries() { set_nameless_files_refused_for_tests(true); }
    ~NamedTemporaries() { set_nameless_files_refused_for_tests(false); }
  } named;
  const std::string tag = own_temporary_tag();
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "single");
    for (const auto& name : testing::list_folder(dir_.path()))
      if (name != "data") ::unlink((dir_ / name).c_str());
    const std::vector<std::pair<std::string, Bytes>> planted = {
        {"x.run" + tag, random_bytes(300, 1)},     {"x.run.sfx" + tag, random_bytes(300, 2)},
        {"x.q01" + tag, random_bytes(300, 3)},     {"x.q02" + tag, random_bytes(300, 4)},
        {"x.qob.part0" + tag, random_bytes(300, 5)}, {"x.qob.part1" + tag, random_bytes(300, 6)},
    };
    for (const auto& [name, bytes] : planted) testing::write_file(dir_ / name, bytes);
    ASSERT_EQ(::symlink((dir_ / "elsewhere").c_str(), (dir_ / ("x.q03" + tag)).c_str()), 0);

    auto outcome = create_archive(options(split, true));
    ASSERT_TRUE(outcome) << outcome.error().message;
    for (const auto& [name, bytes] : planted) EXPECT_EQ(testing::read_file(dir_ / name), bytes) << name;
    EXPECT_FALSE(testing::exists(dir_ / "elsewhere"));
    std::vector<std::string> names = {"data", "x.q03" + tag, "x.run"};
    for (const auto& [name, bytes] : planted) names.push_back(name);
    if (split)
      for (const auto& volume : testing::list_folder(dir_.path()))
        if (volume.size() == 5 && volume.starts_with("x.q")) names.push_back(volume);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(testing::list_folder(dir_.path()), names);
    auto found = probe_sfx_trailer(dir_ / "x.run");
    EXPECT_TRUE(found);
  }
}

// A new archive named through a link that leads to no file yet is written
// where the link leads, the link kept; a loop is refused, naming it; the
// link itself is never replaced.
TEST_F(AddOutput, ALinkToNothingLeadsTheArchiveALoopIsRefused) {
  for (OverwriteMode mode : {OverwriteMode::Skip, OverwriteMode::Overwrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    for (const auto& name : testing::list_folder(dir_.path()))
      if (name != "data") ::unlink((dir_ / name).c_str());
    ASSERT_EQ(::symlink("store/target.qob", (dir_ / "d.qob").c_str()), 0);
    ::mkdir((dir_ / "store").c_str(), 0755);
    ASSERT_EQ(::symlink("l2.qob", (dir_ / "l1.qob").c_str()), 0);
    ASSERT_EQ(::symlink("l1.qob", (dir_ / "l2.qob").c_str()), 0);

    JobOptions o = options(false, false);
    o.overwrite_mode = mode;
    o.archive_path = dir_ / "d.qob";
    auto outcome = create_archive(o);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(fs::read_symlink(dir_ / "d.qob"), "store/target.qob");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "store/target.qob"));

    o.archive_path = dir_ / "l1.qob";
    outcome = create_archive(o);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message, "Cannot create '" + (dir_ / "l1.qob") +
                                           "': it is a symbolic link that cannot be followed (" + os_error_text(ELOOP) +
                                           ").");
    EXPECT_EQ(fs::read_symlink(dir_ / "l1.qob"), "l2.qob");
    EXPECT_EQ(fs::read_symlink(dir_ / "l2.qob"), "l1.qob");
    EXPECT_EQ(testing::list_folder(dir_.path()),
              (std::vector<std::string>{"d.qob", "data", "l1.qob", "l2.qob", "store"}));
  }
}

}  // namespace
}  // namespace quobra
