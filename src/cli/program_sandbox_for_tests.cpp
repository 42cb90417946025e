/*
 * Runs test scripts through /bin/sh in a private folder and hands back their exit status and
 * output. The constructor makes the home folders and builds env_, the quoted variable list that
 * sh() places before each run. Script and output go to fixed file names in dir_, so runs in one
 * sandbox must not overlap, while files a script leaves behind remain for the next.
 */
#include "cli/program_sandbox_for_tests.h"

#include <fcntl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

namespace quobra::testing {
namespace {

std::string slurp(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string sh_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, escaped and reopened:
      // it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

ProgramSandbox::ProgramSandbox() {
  const std::string home = dir_ / ".home";
  // Parents come before children, because mkdir makes one level only.
  for (const char* sub : {"", "/.config", "/.cache", "/.local", "/.local/share"})
    ::mkdir((home + sub).c_str(), 0700);
  env_ = "HOME=" + sh_quoted(home) + " XDG_CONFIG_HOME=" + sh_quoted(home + "/.config") +
         " XDG_CACHE_HOME=" + sh_quoted(home + "/.cache") + " XDG_DATA_HOME=" + sh_quoted(home + "/.local/share") +
         " XDG_RUNTIME_DIR=" + sh_quoted(home) + " SHELL=/bin/sh TZ=UTC LC_ALL=C.UTF-8 Q=" +
         sh_quoted(std::string(QUOBRA_BINARY_DIR) + "/bin/quobra");
}

ProgramRun ProgramSandbox::sh(const std::string& script, int timeout_seconds) const {
  const std::string script_path = dir_ / ".script.sh";
  std::ofstream(script_path) << "umask 022\nunset QUOBRA_PASSWORD QUOBRA_SEQ\n" << script;
  const std::string command = "cd " + sh_quoted(dir_.path()) + " && env " + env_ + " timeout -s KILL " +
                              std::to_string(timeout_seconds) + " /bin/sh " + sh_quoted(script_path) + " >" +
                              sh_quoted(dir_ / ".out") + " 2>" + sh_quoted(dir_ / ".err") + " </dev/null";
  ProgramRun run;
  int raw = std::system(command.c_str());
  // 137 is 128 + 9, the status left by a KILL signal.
  run.status = WIFEXITED(raw) && WEXITSTATUS(raw) != 137 ? WEXITSTATUS(raw) : -1;
  run.out = slurp(dir_ / ".out");
  run.err = slurp(dir_ / ".err");
  return run;
}

void set_mtime(const std::string& path, std::int64_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

struct stat status_of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

}  // namespace quobra::testing
