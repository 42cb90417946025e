// Two writers of one archive at once, as real processes: a split archive and
// a split self-extractor of one stem, a delete and an overwriting add, two
// deletes. The first writer is stopped (SIGSTOP) while it writes, the second
// runs meanwhile, then the first goes on; whatever the order, one whole
// archive remains and the other writer is refused and leaves nothing.
// Then writers killed (SIGKILL) while they write, and at the renames of the
// finished set: the next command on the name finds one whole set.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <fmt/format.h>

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
constexpr int kRounds = 20;
constexpr std::size_t kInputBytes = 2u << 20;
constexpr std::uint64_t kHoldAt = 256u << 10;  // bytes the held writer's output has when it is stopped

// Runs quobra in cwd; its output goes to files named after `tag` in the
// folder above cwd, its home, so the folder holds only what the program makes.
testing::ProgramPlace place_of(const std::string& cwd, const std::string& tag) {
  return {cwd, cwd + "/..", cwd + "/../" + tag};
}

testing::StartedProgram start(const std::string& cwd, const std::string& tag, const std::vector<std::string>& args) {
  return testing::start_program(kQuobra, args, place_of(cwd, tag));
}

ProgramRun run(const std::string& cwd, const std::string& tag, const std::vector<std::string>& args) {
  return testing::run_program(kQuobra, args, place_of(cwd, tag));
}

// What the process has written so far into files of `folder` that are not
// yet under a name of their own: the largest of its nameless files there and
// of its temporaries named with its id.
std::uint64_t output_growing(pid_t pid, const std::string& folder) {
  std::uint64_t largest = testing::largest_nameless_file(pid, folder);
  const std::string tag = fmt::format(".quobra-{}.tmp", pid);
  for (const auto& name : testing::list_folder(folder))
    if (name.ends_with(tag)) largest = std::max(largest, size_of(folder + "/" + name));
  return largest;
}

// Waits until the output of a started writer in cwd holds `at` bytes. False
// when it ended first, left to be collected, or never got there.
bool output_reaches(pid_t pid, const std::string& cwd, std::uint64_t at) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (testing::has_ended(pid)) return false;
    if (output_growing(pid, cwd) >= at) return true;
  }
  return false;
}

// Starts a writer and stops it once its output holds kHoldAt bytes, well
// before its end. A busy machine can let a writer run to its end before the
// watcher looks: that writer is collected, `reset` puts the folder back as
// the round began, and the round starts again, five times at most. False
// when no writer could be held.
bool start_held(testing::StartedProgram& held, const std::string& cwd, const std::string& tag,
                const std::vector<std::string>& args, const std::function<void()>& reset) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    held = start(cwd, tag, args);
    if (output_reaches(held.pid, cwd, kHoldAt) && ::kill(held.pid, SIGSTOP) == 0) return true;
    (void)testing::finish_program(held);
    reset();
  }
  return false;
}

class ArchiveWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(dir_.c_str(), 0777), 0);
    for (const char* input : {"s1", "s2", "s3"}) {
      ASSERT_EQ(::mkdir((dir_ + "/" + input).c_str(), 0777), 0);
      testing::write_file(dir_ + "/" + input + "/big.bin", testing::noise_bytes(kInputBytes, input[1]));
      testing::write_file(dir_ + "/" + input + "/extra.bin", std::string("extra of ") + input);
    }
  }
  // The names in the work folder besides the inputs.
  std::vector<std::string> outputs() const {
    std::vector<std::string> names;
    for (auto& name : testing::list_folder(dir_))
      if (name != "s1" && name != "s2" && name != "s3") names.push_back(std::move(name));
    return names;
  }
  void clear_outputs() const {
    for (const auto& name : outputs()) ::unlink((dir_ + "/" + name).c_str());
  }
  TempDir work_;
  std::string dir_ = work_ / "w";
};

constexpr std::string_view kExists = "already exists. Adding to an existing archive is not supported";
constexpr std::string_view kBeingChanged = "' is being changed by another program";

constexpr std::string_view kOwned = "belong to the archive";

// With or without overwriting, the writer that finishes second meets the
// other's volume names: overwriting may replace the archive named and its
// own volumes, never another archive's of the stem.
TEST_F(ArchiveWriters, ASplitArchiveAndASplitSelfExtractorOfOneStemClaimItsVolumesWhole) {
  if (!testing::exists(std::string(QUOBRA_BINARY_DIR) + "/bin/oxtel")) GTEST_SKIP() << "no extractor built";
  for (int round = 0; round < kRounds; ++round) {
    const bool sfx_held = round % 2 == 1, overwriting = round % 4 >= 2;
    SCOPED_TRACE(fmt::format("round {}{}", round, overwriting ? ", overwriting" : ""));
    std::vector<std::string> plain = {"a", "-q", "-m2", "-mt1", "-v512k", "same.qob", "s1"};
    std::vector<std::string> sfx = {"a", "-q", "-m2", "-mt1", "-v512k", "-sfx", "same", "s2"};
    if (overwriting) {
      plain.insert(plain.begin() + 1, "-o+");
      sfx.insert(sfx.begin() + 1, "-o+");
    }
    clear_outputs();
    testing::StartedProgram held;
    ASSERT_TRUE(start_held(held, dir_, "held", sfx_held ? sfx : plain, [&] { clear_outputs(); }));
    ProgramRun second = run(dir_, "second", sfx_held ? plain : sfx);
    ::kill(held.pid, SIGCONT);
    ProgramRun first = testing::finish_program(held);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.status, 2) << first.err;
    EXPECT_NE(first.err.find(kOwned), std::string::npos) << first.err;
    const std::string winner = sfx_held ? "same.qob" : "same.run";
    ProgramRun tested = run(dir_, "t", {"t", "-q", winner});
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    // The winner's set and nothing else: the loser's first name is gone too.
    std::vector<std::string> expected;
    for (int n = 1; expected.size() + 1 < outputs().size(); ++n) expected.push_back(fmt::format("same.q{:02}", n));
    expected.push_back(winner);
    EXPECT_EQ(outputs(), expected);
    EXPECT_GE(expected.size(), 4u);
  }
}

// Lists the archive's entry names, one a line, as `quobra l -q` would show
// them; enough here to see which entries it holds.
std::string listing(const std::string& cwd, const std::string& archive) {
  ProgramRun listed = run(cwd, "l", {"l", archive});
  EXPECT_EQ(listed.status, 0) << listed.err;
  return listed.out;
}

// A delete that is writing the archive's rewrite holds it: an overwriting
// add and a second delete of the same archive are refused meanwhile and leave
// nothing, and the first delete's result is whole.
TEST_F(ArchiveWriters, ADeleteHoldsItsArchiveAgainstOverwritingAndOtherDeletes) {
  ASSERT_EQ(run(dir_, "made", {"a", "-q", "-m2", "-mt1", "same.qob", "s1", "s2"}).status, 0);
  const Bytes made = testing::read_file(dir_ + "/same.qob");
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    clear_outputs();
    testing::write_file(dir_ + "/same.qob", made);
    const bool second_deletes = round % 2 == 1;
    testing::StartedProgram held;
    ASSERT_TRUE(start_held(held, dir_, "held", {"d", "-q", "-mt1", "same.qob", "s1/extra.bin"}, [&] {
      clear_outputs();
      testing::write_file(dir_ + "/same.qob", made);
    }));
    ProgramRun second = second_deletes ? run(dir_, "second", {"d", "-q", "-mt1", "same.qob", "s2/extra.bin"})
                                       : run(dir_, "second", {"a", "-q", "-m2", "-mt1", "-o+", "same.qob", "s3"});
    ::kill(held.pid, SIGCONT);
    ProgramRun first = testing::finish_program(held);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 2) << second.err;
    EXPECT_NE(second.err.find("'same.qob" + std::string(kBeingChanged)), std::string::npos) << second.err;
    EXPECT_EQ(outputs(), std::vector<std::string>{"same.qob"});
    ProgramRun tested = run(dir_, "t", {"t", "-q", "same.qob"});
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    const std::string names = listing(dir_, "same.qob");
    EXPECT_EQ(names.find("s1/extra.bin"), std::string::npos) << names;
    EXPECT_NE(names.find("s2/extra.bin"), std::string::npos) << names;
    EXPECT_EQ(names.find("s3/"), std::string::npos) << names;
  }
}

// Whether a placement's journal stands in the folder: the writer has begun
// to move names.
bool placing(const std::string& folder) {
  for (const auto& name : testing::list_folder(folder))
    if (name.ends_with(".quobra-journal")) return true;
  return false;
}

// Starts a writer and kills it (SIGKILL) once its output holds `at` bytes,
// while it still writes. It is stopped (SIGSTOP) first and looked at: a busy
// machine may have let it reach its placement meanwhile, and such a writer
// is let finish instead. True when it was killed while writing.
bool killed_while_writing(const std::string& cwd, const std::vector<std::string>& args, std::uint64_t at) {
  const pid_t pid = start(cwd, "killed", args).pid;
  bool writing = output_reaches(pid, cwd, at);
  if (writing) {
    ::kill(pid, SIGSTOP);
    siginfo_t info{};
    writing = ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
              info.si_code == CLD_STOPPED && output_growing(pid, cwd) >= at && !placing(cwd);
    if (!writing) ::kill(pid, SIGCONT);
  }
  if (writing) ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return writing;
}

// A writer killed part way leaves no new name in the folder: an add leaves
// nothing, a delete the archive it was rewriting as it was; the next add
// has no leftover to name.
TEST_F(ArchiveWriters, AKilledWriterLeavesNoNewName) {
  struct Case {
    std::vector<std::string> args;
    std::uint64_t at;
  };
  const Case cases[] = {
      {{"a", "-q", "-m2", "-mt1", "new.qob", "s1"}, 64u << 10},
      {{"a", "-q", "-m2", "-mt1", "new.qob", "s1"}, 1u << 20},
      {{"a", "-q", "-m2", "-mt1", "-v512k", "new.qob", "s1"}, 64u << 10},
      {{"a", "-q", "-m2", "-mt1", "-v512k", "new.qob", "s1"}, 400u << 10},
      {{"a", "-q", "-m2", "-mt1", "-v512k", "-sfx", "new", "s1"}, 400u << 10},
      {{"d", "-q", "-mt1", "same.qob", "s1/extra.bin"}, 64u << 10},
      {{"d", "-q", "-mt1", "same.qob", "s1/extra.bin"}, 2u << 20},
      {{"d", "-q", "-mt1", "same.qob", "s1/extra.bin"}, 3u << 20},
  };
  ASSERT_EQ(run(dir_, "made", {"a", "-q", "-m2", "-mt1", "same.qob", "s1", "s2"}).status, 0);
  const Bytes made = testing::read_file(dir_ + "/same.qob");
  int killed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} killed at {} bytes", c.args.front(), c.args[c.args.size() - 2], c.at));
    // A writer that was past its writing when it was caught finished: the
    // folder is put back and the round starts again, five times at most.
    bool killed_writing = false;
    for (int attempt = 0; attempt < 5 && !killed_writing; ++attempt) {
      killed_writing = killed_while_writing(dir_, c.args, c.at);
      if (!killed_writing) {
        clear_outputs();
        testing::write_file(dir_ + "/same.qob", made);
      }
    }
    killed += killed_writing ? 1 : 0;
    EXPECT_EQ(outputs(), std::vector<std::string>{"same.qob"});
    EXPECT_EQ(testing::read_file(dir_ + "/same.qob"), made);
  }
  EXPECT_GE(killed, 6) << "the kills fell inside the writing";
  ProgramRun again = run(dir_, "again", {"a", "-q", "-m2", "-mt1", "new.qob", "s1"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// The identity of whatever a name holds: none, or its inode.
ino_t inode_at(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Starts a writer and kills it (SIGKILL) the moment `fired` says so. Once
// `placing` (the placement's journal) appears, the writer is stopped and let
// on in slices of a tenth of a millisecond, `fired` asked between two: on a
// busy machine a writer given a whole time slice would make every rename of
// its set in it, unseen, and the kill would land only after. The watcher
// looks at the highest priority it may take (the writer keeps its own), so
// that busy cores do not keep it from seeing the journal come. True when it
// fired before the writer ended.
bool killed_when(const std::string& cwd, const std::vector<std::string>& args, const std::string& placing,
                 const std::function<bool()>& fired) {
  const pid_t pid = start(cwd, "killed", args).pid;
  struct Priority {
    int saved = ::getpriority(PRIO_PROCESS, 0);
    Priority() { (void)::setpriority(PRIO_PROCESS, 0, -20); }
    ~Priority() { (void)::setpriority(PRIO_PROCESS, 0, saved); }
  } watching;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool hit = false, stepping = false;
  while (!hit && !testing::has_ended(pid) && std::chrono::steady_clock::now() < deadline) {
    if (!stepping && testing::exists(placing)) {
      ::kill(pid, SIGSTOP);
      stepping = true;
    }
    hit = fired();
    if (stepping && !hit) {
      ::kill(pid, SIGCONT);
      ::usleep(100);
      ::kill(pid, SIGSTOP);
    }
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return hit;
}

// `t` on the name passes, at the latest the second time (the first having
// put the set back together), and the folder then holds the set's names and
// nothing else. Returns the number of volumes.
std::size_t expect_whole_set_at(const std::string& cwd, const std::string& first,
                                const std::function<std::vector<std::string>()>& listed) {
  ProgramRun tested = run(cwd, "t", {"t", "-q", first});
  if (tested.status != 0) tested = run(cwd, "t", {"t", "-q", first});
  EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
  const std::vector<std::string> outputs = listed();
  std::vector<std::string> expected = {first};
  const std::string stem = first.substr(0, first.rfind('.'));
  for (int n = 1; std::find(outputs.begin(), outputs.end(), fmt::format("{}.q{:02}", stem, n)) != outputs.end(); ++n)
    expected.push_back(fmt::format("{}.q{:02}", stem, n));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(outputs, expected);
  return expected.size();
}

// A split archive being replaced, by a delete or an overwriting add, is
// killed at its renames: as the first name goes aside, as a volume goes
// aside, as a volume takes its new file. The next command on the name finds
// the old set or the new one whole, and nothing named for the move is left.
TEST_F(ArchiveWriters, AKillAtTheRenamesOfAReplacedSetLeavesOneWholeSet) {
  ASSERT_EQ(run(dir_, "made", {"a", "-q", "-m2", "-mt1", "-v64k", "same.qob", "s1", "s2"}).status, 0);
  std::vector<std::pair<std::string, Bytes>> made;
  for (const auto& name : outputs()) made.emplace_back(name, testing::read_file(dir_ + "/" + name));
  const std::size_t volumes = made.size();
  ASSERT_GE(volumes, 40u);
  int interrupted = 0;
  for (const bool deleting : {true, false}) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(fmt::format("{} round {}", deleting ? "d" : "a -o+", round));
      clear_outputs();
      for (const auto& [name, bytes] : made) testing::write_file(dir_ + "/" + name, bytes);
      // The name watched, and whether the kill waits for it to go aside or
      // to hold the new set's file.
      // Not the last two: the rewrite may be a volume shorter.
      const std::uint32_t watched = 1 + static_cast<std::uint32_t>(round * 7) % static_cast<std::uint32_t>(volumes - 2);
      const std::string path = dir_ + "/" + (watched == 1 ? std::string("same.qob") : fmt::format("same.q{:02}", watched - 1));
      const bool wait_for_new = round % 2 == 1;
      const ino_t before = inode_at(path);
      const std::vector<std::string> args =
          deleting ? std::vector<std::string>{"d", "-q", "-mt1", "same.qob", "s1/extra.bin"}
                   : std::vector<std::string>{"a", "-q", "-o+", "-m2", "-mt1", "-v64k", "same.qob", "s2", "s3"};
      // A busy machine may let the writer end between two looks; the
      // count of rounds stopped part way below tells that the kills landed.
      (void)killed_when(dir_, args, dir_ + "/same.quobra-journal", [&] {
        const ino_t now = inode_at(path);
        return wait_for_new ? now != 0 && now != before : now != before;
      });
      if (testing::exists(dir_ + "/same.quobra-journal")) ++interrupted;
      expect_whole_set_at(dir_, "same.qob", [&] { return outputs(); });
    }
  }
  // The kills fell between the renames, not only after the last.
  fmt::print("killed between the renames in {} of {} rounds\n", interrupted, 2 * kRounds);
  EXPECT_GE(interrupted, kRounds / 4);
}

// A new split self-extractor is killed as its volume names appear: the next
// command on its name finds the whole set, never the first file alone.
TEST_F(ArchiveWriters, AKillAtTheRenamesOfANewSplitSelfExtractorLeavesItWhole) {
  if (!testing::exists(std::string(QUOBRA_BINARY_DIR) + "/bin/oxtel")) GTEST_SKIP() << "no extractor built";
  const std::vector<std::string> args = {"a", "-q", "-m2", "-mt1", "-v64k", "-sfx", "out", "s1", "s2"};
  ASSERT_EQ(run(dir_, "made", args).status, 0);
  const std::size_t volumes = outputs().size();
  ASSERT_GE(volumes, 40u);
  int interrupted = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(fmt::format("round {}", round));
    clear_outputs();
    const std::uint32_t watched = 1 + static_cast<std::uint32_t>(round * 7) % static_cast<std::uint32_t>(volumes);
    const std::string path = dir_ + "/" + (watched == 1 ? std::string("out.run") : fmt::format("out.q{:02}", watched - 1));
    (void)killed_when(dir_, args, dir_ + "/out.quobra-journal", [&] { return inode_at(path) != 0; });
    if (testing::exists(dir_ + "/out.quobra-journal")) ++interrupted;
    EXPECT_EQ(expect_whole_set_at(dir_, "out.run", [&] { return outputs(); }), volumes);
    ProgramRun again = run(dir_, "again", args);
    EXPECT_EQ(again.status, 2) << again.err;  // the set is there: a new add of the name is refused
    EXPECT_NE(again.err.find(kExists), std::string::npos) << again.err;
  }
  fmt::print("killed between the renames in {} of {} rounds\n", interrupted, kRounds);
  EXPECT_GE(interrupted, kRounds / 4);
}

}  // namespace
}  // namespace quobra
