// Ctrl-C in the middle of one large entry: the quobra program stops, by the
// signal, having printed "Cancelled.", and leaves neither the file it was
// writing nor a temporary behind. Labelled slow: the entry is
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

TEST_F(CancelCli, InterruptInsideTheEntryStopsItAndLeavesNothing) {
  struct Case {
    const char* command;  // run in the background as $Q ...
    const char* counter;  // of /proc/PID/io: bytes read or written so far
    long at_least;        // the count that shows it is well inside the entry
  };
  // Reading 16 MiB of the archive, or writing 1 MiB of output, happens only
  // inside the one large entry. How long the stop takes is bench/cancel's
  // figure; here the program must stop, by the signal, and clean up.
  const Case cases[] = {
      {"x -y -o+ -d out big.qob", "wchar", 1 << 20},
      {"t big.qob", "rchar", 16 << 20},
      {"a -m1 new.qob big.bin", "wchar", 1 << 20},
      {"a -m3 new.qob big.bin", "wchar", 1 << 20},
      {"a -m4 new.qob big.bin", "wchar", 1 << 20},
      {"a new.qob big.bin", "wchar", 1 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string script = fmt::format(
        "$Q {} >/dev/null 2>err.txt & pid=$!\n"
        "want={}\n"
        // A background job starts with SIGINT ignored: the signal goes only
        // once the program has its file open, and so its handler in place,
        // and is well inside the entry.
        "inside() {{ ls -l /proc/$pid/fd 2>/dev/null | grep -q -e 'big\\.' -e 'new\\.qob' &&\n"
        "  [ \"$(sed -n 's/^{}: //p' /proc/$pid/io 2>/dev/null)\" -ge $want ] 2>/dev/null; }}\n"
        "until inside; do kill -0 $pid 2>/dev/null || break; sleep 0.002; done\n"
        "if ! kill -0 $pid 2>/dev/null; then wait $pid; echo finished-early; exit 0; fi\n"
        "kill -INT $pid\n"
        // A deadline only a program that never stops misses.
        "n=0; while kill -0 $pid 2>/dev/null && [ $n -lt 6000 ]; do n=$((n + 1)); sleep 0.01; done\n"
        "if kill -0 $pid 2>/dev/null; then kill -KILL $pid; echo still-running; fi\n"
        "wait $pid; echo \"status $?\"\ncat err.txt >&2; rm -f err.txt\n",
        c.command, c.at_least, c.counter);
    // A machine fast enough to finish the entry between two looks gives a
    // run that proves nothing: it is run again.
    ProgramRun run;
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::filesystem::remove_all(box_->path("out"));
      std::filesystem::remove(box_->path("new.qob"));
      run = box_->sh(script, 300);
      if (run.out.find("finished-early") == std::string::npos) break;
    }
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(run.out.find("finished-early"), std::string::npos) << "the command always finished before the signal";
    EXPECT_EQ(run.out.find("still-running"), std::string::npos) << "no stop within 60 s of the signal";
    int status = -1;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "status %d", &status), 1) << run.out;
    EXPECT_EQ(status, 128 + SIGINT) << run.err;
    EXPECT_NE(run.err.find("ERROR: Cancelled."), std::string::npos) << run.err;
    // No archive, no extracted file, no temporary volume or part file.
    EXPECT_EQ(leftovers(box_->root()), "");
    if (std::filesystem::exists(box_->path("out")))
      EXPECT_TRUE(std::filesystem::is_empty(box_->path("out")));
  }
}

}  // namespace
}  // namespace quobra
