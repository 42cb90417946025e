// The quiet panic report: an uncaught failure is reported as before on an
// ordinary thread, and not at all while the thread's quiet flag is set.

#include "desktop/panic_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "util/progress_state.h"

namespace quobra {
namespace {

// What a child that fails without catching writes on standard error.
std::string report_of_failure(bool quiet) {
  int err[2];
  if (::pipe(err) != 0) return "<no pipe>";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(err[1], 2);
    install_quiet_panic_report();
    install_quiet_panic_report();
    QuietPanicFlag = quiet ? 1 : 0;
    // A failure nothing handles: std::terminate with the exception current.
    try {
      throw std::runtime_error("internal failure");
    } catch (...) {
      std::terminate();
    }
    ::_exit(0);
  }
  ::close(err[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  return text;
}

TEST(QuietPanicReport, SilentOnlyWhileTheFlagIsSet) {
  EXPECT_NE(report_of_failure(false).find("internal failure"), std::string::npos);
  EXPECT_EQ(report_of_failure(true), "");
}

}  // namespace
}  // namespace quobra
