// The self-extractor's job alone, as the window runs it on its job thread:
// the state built from the program file, the request the Extract button
// builds, and the job body, timed from start to its result.
//   sfx_job_bench <self-extracting file> <destination folder>
#include <chrono>
#include <cstdio>
#include <variant>

#include "oxtel/model/job_bodies.h"
#include "oxtel/screens/sfx_screen.h"
#include "oxtel/state/extractor_launch.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sfx_job_bench <self-extracting file> <destination folder>\n");
    return 2;
  }
  quobra::SfxState state = quobra::build_sfx_state(argv[1]);
  state.destination = argv[2];
  const auto start = std::chrono::steady_clock::now();
  const quobra::JobMsg result = quobra::run_sfx_extract_job(quobra::build_sfx_job(state));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const auto* failed = std::get_if<quobra::FailedMsg>(&result)) {
    std::fprintf(stderr, "%s\n", failed->error.message.c_str());
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
