#pragma once
// A program run by a test as a child process, as a user would run it from a
// shell: standard input empty, standard output and standard error caught in
// files, and HOME, the XDG folders and SHELL in a home of the test's own, so
// that it reads no settings of whoever runs the tests and leaves none there.
// For one thread at a time; the test reaps every child it starts, through
// finish_program or itself.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quobra::testing {

// Where a program runs and where what it writes goes.
struct ProgramPlace {
  std::string working_folder;
  // HOME and XDG_RUNTIME_DIR; the XDG configuration, data, cache and state
  // folders below it.
  std::string home;
  // Standard output goes to output_stem + ".out", standard error to
  // output_stem + ".err", each emptied at the start.
  std::string output_stem;
};

// How a program ended and what it wrote.
struct ProgramRun {
  int status = -1;  // exit status; -1 when a signal ended it or it could not start
  std::string out, err;
};

struct StartedProgram {
  pid_t pid = -1;  // -1 when it could not be started
  std::string output_stem;
};

// Starts program (a path; no search) with arguments as argv[1] onward, and
// returns at once.
StartedProgram start_program(const std::string& program, const std::vector<std::string>& arguments,
                             const ProgramPlace& place);

// Waits for a started program and reads what it wrote. One still running at
// the limit is killed: its run has status -1 and, in place of its errors, a
// line saying so, which no output a test expects matches.
ProgramRun finish_program(const StartedProgram& started, std::chrono::seconds limit = std::chrono::seconds(60));

// Whether a started program has ended, leaving it to be collected.
bool has_ended(pid_t pid);

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const ProgramPlace& place);

}  // namespace quobra::testing
