// A stand-in for the archiver's --add and --add-here entry points, for tests
// and benchmarks while the archiver window does not exist: it runs the real
// batching and, where the window would open, appends the request to a log.
//
//   shell_batch_probe <log> --add|--add-here <paths...>
//
// Log lines: the process id, each item, then ">" and the output path, tab
// separated. The save dialog of --add always chooses "chosen" in the folder it
// starts in.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/shell_batching.h"
#include "gui/archiver_launch.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: shell_batch_probe <log> --add|--add-here <paths...>\n");
    return 7;
  }
  const std::string log = argv[1];
  const std::string mode = argv[2];
  if (mode != "--add" && mode != "--add-here") return 7;
  quobra::set_archiver_window_hook([&](const quobra::InitialCompressRequest& r) -> std::optional<std::string> {
    std::string line = std::to_string(::getpid());
    for (const auto& item : r.items) line += "\t" + item.string();
    line += "\t>" + r.output.string() + "\n";
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return "cannot open the log";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!ok) return std::string("cannot write the log");
    return std::nullopt;
  });
  quobra::set_save_dialog_hook([](const quobra::SaveArchiveDialog& d) -> quobra::SaveDialogResult {
    return d.folder / "chosen";
  });
  std::vector<std::string> args(argv + 3, argv + argc);
  auto outcome = quobra::run_shell_add(args, mode == "--add-here");
  if (!outcome) {
    std::fprintf(stderr, "ERROR: %s\n", outcome.error().message.c_str());
    return 2;
  }
  return *outcome;
}
