/*
 * Runs a program for a test by fork and execve, with its output in files, and turns its end into a
 * status and two texts. start_program prepares the arguments, environment and descriptors before
 * it forks; finish_program polls until the child ends or the limit passes, then reads the files
 * back. A failed start travels between them as pid -1.
 */
#include "util/child_process_for_tests.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "util/temp_dir_for_tests.h"

extern char** environ;

namespace quobra::testing {
namespace {

// The environment the program gets: the test's own, but for the folders that
// lead to a home and the password, which the test sets or leaves out.
std::vector<std::string> environment_in(const std::string& home) {
  const std::array<std::pair<std::string_view, std::string>, 7> own = {{
      {"HOME", home},
      {"XDG_CONFIG_HOME", home + "/.config"},
      {"XDG_DATA_HOME", home + "/.local/share"},
      {"XDG_CACHE_HOME", home + "/.cache"},
      {"XDG_STATE_HOME", home + "/.local/state"},
      {"XDG_RUNTIME_DIR", home},
      {"SHELL", "/bin/sh"},
  }};
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    // The password is dropped and not put back, while the names in own are dropped here and
    // appended below, so each of those appears exactly once.
    bool replaced = name == "QUOBRA_PASSWORD";
    for (const auto& [own_name, value] : own) replaced = replaced || name == own_name;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : own) entries.push_back(fmt::format("{}={}", name, value));
  return entries;
}

// The pointers refer into the strings of texts, so that vector must stay alive and unchanged until
// execve has used them.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

StartedProgram start_program(const std::string& program, const std::vector<std::string>& arguments,
                             const ProgramPlace& place) {
  // Everything the child needs is made before the fork, so that it only
  // redirects, changes folder and runs the program.
  std::vector<std::string> argument_texts{program};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = environment_in(place.home);
  const std::vector<char*> argv = pointers_to(argument_texts);
  const std::vector<char*> envp = pointers_to(environment);
  // Close-on-exec applies to these descriptors but not to the copies dup2 makes, so the program
  // starts with just 0, 1 and 2 from this set.
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = ::open((place.output_stem + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open((place.output_stem + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_t pid = -1;
  // If any file failed to open there is no fork, and pid stays -1.
  if (in >= 0 && out >= 0 && err >= 0) pid = ::fork();
  if (pid == 0) {
    // _exit skips the exit handlers and stream buffers copied from the test process, which would
    // otherwise run or be written twice. Status 126 marks a failed setup and 127 a failed execve.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    if (::chdir(place.working_folder.c_str()) != 0) ::_exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  for (int fd : {in, out, err})
    if (fd >= 0) ::close(fd);
  return {pid, place.output_stem};
}

ProgramRun finish_program(const StartedProgram& started, std::chrono::seconds limit) {
  if (started.pid < 0) return {-1, "", "the program could not be started\n"};
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t done = ::waitpid(started.pid, &status, WNOHANG);
    if (done == started.pid) break;
    // An interrupted call is no failure: it falls through to the sleep and is tried again.
    if (done < 0 && errno != EINTR) return {-1, "", "the program was not a child left to collect\n"};
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(started.pid, SIGKILL);
      ::waitpid(started.pid, nullptr, 0);
      return {-1, read_text(started.output_stem + ".out"),
              fmt::format("the program did not finish within {} s and was killed\n", limit.count())};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(started.output_stem + ".out"),
          read_text(started.output_stem + ".err")};
}

bool has_ended(pid_t pid) {
  siginfo_t info{};
  // WNOWAIT leaves the child collectable by finish_program. waitid also returns 0 while the child
  // still runs, with si_pid left at zero, so the pid has to be compared.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

ProgramRun run_program(const std::string& program, const std::vector<std::string>& arguments,
                       const ProgramPlace& place) {
  return finish_program(start_program(program, arguments, place));
}

}  // namespace quobra::testing
