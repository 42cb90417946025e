// The archiver window on its own, as `quobra` will open it once its controls
// reach the compression job: for the window test and for looking at it.
#include <cstdio>

#include "gui/archiver_window.h"

int main() {
  if (auto failed = quobra::open_archiver_window(std::nullopt, QUOBRA_VERSION)) {
    std::fprintf(stderr, "%s\n", failed->c_str());
    return 7;
  }
  return 0;
}
