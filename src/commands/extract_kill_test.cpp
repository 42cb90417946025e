// `quobra x` killed (SIGKILL) part way through a large entry, with and
// without an older file of the same name in the destination: the folder
// holds the old file or the complete new one, never a part of the new one
// under any name, and nothing else; the next extraction finishes without a
// word about leftovers.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <fmt/format.h>

#include "job/staged_file.h"
#include "util/child_process_for_tests.h"
#include "util/open_files_for_tests.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::ProgramRun;
using testing::size_of;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

const std::string kQuobra = std::string(QUOBRA_BINARY_DIR) + "/bin/quobra";
constexpr std::size_t kEntryBytes = 128u << 20;

// Runs quobra in cwd, its home, with its output in files beside the work
// folder's own.
testing::ProgramPlace place_of(const std::string& cwd) { return {cwd, cwd, cwd + "/.run"}; }

ProgramRun run(const std::string& cwd, const std::vector<std::string>& args) {
  return testing::run_program(kQuobra, args, place_of(cwd));
}

std::vector<std::string> staged_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& name : testing::list_folder(folder))
    if (is_staged_file_name(name)) found.push_back(name);
  return found;
}

class ExtractKilled : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    work_ = new TempDir;
    entry_ = new Bytes(testing::noise_bytes(kEntryBytes));
    testing::write_file(*work_ / "big.bin", *entry_);
    ProgramRun made = run(work_->path(), {"a", "-m0", "-y", "big.qob", "big.bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    ::unlink((*work_ / "big.bin").c_str());
  }
  static void TearDownTestSuite() {
    delete entry_;
    delete work_;
  }
  static TempDir* work_;
  static Bytes* entry_;
};
TempDir* ExtractKilled::work_ = nullptr;
Bytes* ExtractKilled::entry_ = nullptr;

TEST_F(ExtractKilled, AtAnyPointTheRealNameHoldsTheOldFileOrTheWholeNewOne) {
  const Bytes old_file(1 << 20, 0x5A);
  int killed_mid_entry = 0;
  for (bool existing : {false, true}) {
    for (double point : {0.05, 0.5, 0.95}) {
      SCOPED_TRACE(fmt::format("{} an older file, killed at {:.0f} %", existing ? "over" : "without", point * 100));
      const std::string out = fmt::format("out-{}-{}", existing, static_cast<int>(point * 100));
      const std::string folder = *work_ / out;
      ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
      const std::string target = folder + "/big.bin";
      if (existing) testing::write_file(target, old_file);

      const pid_t pid =
          testing::start_program(kQuobra, {"x", "-o+", "big.qob", "-d", out}, place_of(work_->path())).pid;
      ASSERT_GT(pid, 0);
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      bool killed = false;
      while (!killed && std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;  // finished before the point: nothing to kill
        // The point is reached in the unnamed file, or (were the file
        // written under a name) under that name.
        std::uint64_t grown = testing::largest_nameless_file(pid, folder);
        for (const auto& name : testing::list_folder(folder)) grown = std::max(grown, size_of(folder + "/" + name));
        if (grown >= static_cast<std::uint64_t>(point * kEntryBytes)) {
          ::kill(pid, SIGKILL);
          killed = true;
        }
      }
      if (killed) {
        ::waitpid(pid, nullptr, 0);
        ++killed_mid_entry;
      }

      // Under the real name: the old file, or the new one whole.
      if (testing::exists(target)) {
        Bytes held = testing::read_file(target);
        EXPECT_TRUE(held == *entry_ || (existing && held == old_file)) << "a file of " << held.size() << " bytes";
      } else {
        EXPECT_FALSE(existing) << "the old file is gone";
      }
      // Nothing else: the killed run left no name behind.
      EXPECT_EQ(testing::list_folder(folder),
                testing::exists(target) ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{});

      // The next run finishes, with nothing to say about the killed one.
      ProgramRun again = run(work_->path(), {"x", "-o+", "big.qob", "-d", out});
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(again.err, "");
      EXPECT_NE(again.out.find("Done. 1 files extracted"), std::string::npos) << again.out;
      EXPECT_EQ(testing::read_file(target), *entry_);
      EXPECT_TRUE(staged_in(folder).empty());
    }
  }
  // The points were reached, so the kills did fall inside the entry.
  EXPECT_GE(killed_mid_entry, 4);
}

// A file of the user's named like an extraction's temporary, whose "owner"
// is long gone, stays through every later extraction into its folder, as
// does one that an archive planted there.
TEST(ExtractBesideLookalikes, AFileOfTheStagedFormIsTheUsers) {
  TempDir work;
  const std::string bait = fmt::format(".thesis.deadbeef.quobra-{}.tmp", testing::dead_pid());
  ASSERT_EQ(::mkdir((work / "docs").c_str(), 0777), 0);
  testing::write_file(work / ("docs/" + bait), std::string("THESIS FINAL\n"));
  testing::write_file(work / "docs/readme.txt", std::string("x\n"));
  ASSERT_EQ(run(work.path(), {"a", "-q", "-m2", "bait.qob", "docs"}).status, 0);
  ASSERT_EQ(::mkdir((work / "d2").c_str(), 0777), 0);
  const std::string d2 = work / "d2";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"x", "-q", "../bait.qob"}, {"x", "-o+", "../bait.qob", "docs/readme.txt"},
        {"x", "-o+", "-mt4", "../bait.qob"}}) {
    ProgramRun done = run(d2, args);
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.err, "");
    EXPECT_EQ(testing::read_file(d2 + "/docs/" + bait), testing::bytes_of("THESIS FINAL\n"));
  }
  testing::write_file(work / ("docs/" + bait), std::string("mine, changed since"));
  ASSERT_EQ(run(work.path(), {"x", "-o+", "-q", "bait.qob", "docs/readme.txt"}).status, 0);
  EXPECT_EQ(testing::read_file(work / ("docs/" + bait)), testing::bytes_of("mine, changed since"));
}

}  // namespace
}  // namespace quobra
