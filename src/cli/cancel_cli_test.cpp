// Ctrl-C in the middle of one large entry: the quobra program stops at once
// (well within a second on a quiet machine), by the signal, having printed "Cancelled.", and leaves neither the
// file it was writing nor a temporary behind. Labelled slow: the entry is
// 480 MB of noise made when the suite starts.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cli/program_sandbox_for_tests.h"

namespace quobra {
namespace {

using testing::ProgramRun;
using testing::ProgramSandbox;

class CancelCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    box_ = std::make_unique<ProgramSandbox>();
    // One entry large enough that every command is still inside it when the
    // signal comes; the Zstandard archive reads back at disk speed.
    ProgramRun made = box_->sh(
        "set -e\nhead -c 480000000 /dev/urandom > big.bin\n"
        "$Q a -m1 -idq big.qob big.bin\n",
        600);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  static void TearDownTestSuite() { box_.reset(); }

  static std::unique_ptr<ProgramSandbox> box_;
};

std::unique_ptr<ProgramSandbox> CancelCli::box_;

// Files in the sandbox other than the two the suite made, one per line.
std::string leftovers(const std::string& root) {
  std::string found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    // The sandbox's own files are the only hidden ones allowed: a hidden
    // temporary left behind counts.
    const bool sandbox = name == ".home" || name.starts_with(".home/") || name == ".script.sh" || name == ".out" ||
                         name == ".err";
    if (name == "big.bin" || name == "big.qob" || name == "out" || sandbox) continue;
    found += name + "\n";
  }
  return found;
}

TEST_F(CancelCli, InterruptInsideTheEntryStopsAtOnceAndLeavesNothing) {
  struct Case {
    const char* command;  // run in the background as $Q ...
    double delay;         // seconds before the signal: well inside the entry
  };
  const Case cases[] = {
      {"x -y -o+ -d out big.qob", 0.2},
      {"t big.qob", 0.1},
      {"a -m1 new.qob big.bin", 0.2},
      {"a -m3 new.qob big.bin", 0.5},
      {"a -m4 new.qob big.bin", 1.0},
      {"a new.qob big.bin", 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove_all(box_->path("out"));
    const std::string script = fmt::format(
        "$Q {} >/dev/null 2>err.txt & pid=$!\n"
        // A background job starts with SIGINT ignored: the signal goes only
        // once the program has its file open, and so its handler in place.
        "n=0; until ls -l /proc/$pid/fd 2>/dev/null | grep -q -e 'big\\.' -e 'new\\.qob'; do n=$((n + 1)); [ $n -gt 500 ] && break; sleep 0.01; done\n"
        "sleep {}\n"
        "if ! kill -0 $pid 2>/dev/null; then echo finished-early; exit 1; fi\n"
        "start=$(date +%s%N); kill -INT $pid; wait $pid; status=$?; end=$(date +%s%N)\n"
        "echo \"$status $(( (end - start) / 1000000 ))\"\ncat err.txt >&2; rm -f err.txt\n",
        c.command, c.delay);
    ProgramRun run = box_->sh(script, 300);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    int status = -1, milliseconds = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "%d %d", &status, &milliseconds), 2) << run.out;
    EXPECT_EQ(status, 128 + SIGINT) << run.err;
    EXPECT_NE(run.err.find("ERROR: Cancelled."), std::string::npos) << run.err;
    // A wait for the encoder's current job took 1.5-3 s; stopping between its
    // steps takes a tenth of that. The margin is for a loaded test machine.
    EXPECT_LE(milliseconds, 1500);
    // No archive, no extracted file, no temporary volume or part file.
    EXPECT_EQ(leftovers(box_->root()), "");
    if (std::filesystem::exists(box_->path("out")))
      EXPECT_TRUE(std::filesystem::is_empty(box_->path("out")));
  }
}

}  // namespace
}  // namespace quobra
