#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/option_parser.h"
#include "gui/archiver_window.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The window comes with this program only; the extractor, which shares
  // the command line's library, has none.
  quobra::install_archiver_window_hook(quobra::kProgramVersion);
  return quobra::cli_main(args);
}
