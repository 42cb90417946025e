/*
 * Hands the command-line arguments to extractor_main, with run_extractor_gui set as the batch's
 * GUI runner.
 */
#include <string>
#include <vector>

#include "oxtel/app/extractor_entry.h"
#include "oxtel/extractor_gui.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  quobra::ExtractorHost host;
  host.batch.run_gui = quobra::run_extractor_gui;
  return quobra::extractor_main(args, host);
}
