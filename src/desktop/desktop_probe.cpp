// A stand-in for the archiver's start-up and its shell entry points, for tests
// and benchmarks while the archiver window does not exist. It registers the
// program's folder on PATH like every start, then serves --add, --add-here,
// --install-menu (--register) and --uninstall-menu (--unregister) with the
// real code; where the archiver window would open, it appends the request to
// the file named by QUOBRA_PROBE_WINDOW_LOG instead. The save dialog of --add
// always chooses "chosen" in the folder it starts in, or, when
// QUOBRA_PROBE_PORTAL is set, is the desktop portal's as in quobra.
//
// Log lines: the process id, each item, then ">" and the output path, tab
// separated, each line written in one append.
//
// QUOBRA_PROBE_QUIET_MS, when set, lengthens the leader's quiet period and
// its overall limit (ten times as long), for tests on a loaded machine where
// starting the programs alone may take longer than the usual wait.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "desktop/desktop_menus.h"
#include "desktop/path_registration.h"
#include "desktop/portal_save_dialog.h"
#include "desktop/shell_batching.h"
#include "launch/archiver_launch.h"

namespace {

std::optional<std::string> log_request(const quobra::InitialCompressRequest& r) {
  const char* log = std::getenv("QUOBRA_PROBE_WINDOW_LOG");
  if (log == nullptr) return std::string("QUOBRA_PROBE_WINDOW_LOG is not set");
  std::string line = std::to_string(::getpid());
  for (const auto& item : r.items) line += "\t" + item.string();
  line += "\t>" + r.output.string() + "\n";
  int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("cannot open the window log");
  bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!ok) return std::string("cannot write the window log");
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  quobra::register_shell_path();
  if (argc < 2) {
    std::fprintf(stderr, "usage: desktop_probe --add|--add-here|--install-menu|--uninstall-menu [args...]\n");
    return 7;
  }
  quobra::set_archiver_window_hook(log_request);
  if (std::getenv("QUOBRA_PROBE_PORTAL") != nullptr) {
    quobra::install_portal_save_dialog_hook();
  } else {
    quobra::set_save_dialog_hook([](const quobra::SaveArchiveDialog& d) -> quobra::SaveDialogResult {
      return d.folder / "chosen";
    });
  }
  const std::string first = argv[1];
  std::vector<std::string> rest(argv + 2, argv + argc);
  auto is = [&](const char* word) { return ::strcasecmp(first.c_str(), word) == 0; };
  quobra::CommandOutcome outcome = 7;
  if (is("--add") || is("--add-here")) {
    if (const char* quiet = std::getenv("QUOBRA_PROBE_QUIET_MS")) {
      quobra::ShellBatchOptions options;
      options.timing.quiet = std::chrono::milliseconds(std::atoi(quiet));
      options.timing.wait_limit = std::chrono::seconds(std::atoi(quiet) / 100 + 1);
      auto error = quobra::run_shell_add_paths(is("--add-here"), quobra::collect_absolute_paths(rest), options);
      if (error) outcome = quobra::command_fail(quobra::CommandErrorKind::Fatal, *error);
      else outcome = 0;
    } else {
      outcome = quobra::run_shell_add(rest, is("--add-here"));
    }
  } else if (is("--install-menu") || is("--register")) {
    bool all_users = false;
    for (int i = 1; i < argc; ++i) all_users = all_users || ::strcasecmp(argv[i], "--all-users") == 0;
    outcome = quobra::install_desktop_menus(all_users);
  } else if (is("--uninstall-menu") || is("--unregister")) {
    outcome = quobra::uninstall_desktop_menus(false);
  } else {
    std::fprintf(stderr, "ERROR: not a shell entry point: %s\n", first.c_str());
    return 7;
  }
  if (!outcome) {
    std::fprintf(stderr, "ERROR: %s\n", outcome.error().message.c_str());
    return quobra::exit_status_of(outcome.error().kind);
  }
  return *outcome;
}
