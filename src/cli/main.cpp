#include <string>
#include <vector>

#include "archiver/archiver_window.h"
#include "cli/cli_main.h"
#include "util/program_version.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The window comes with this program only; the extractor, which shares
  // the command line's library, has none.
  quobra::install_archiver_window_hook(quobra::kProgramVersion);
  return quobra::cli_main(args);
}
