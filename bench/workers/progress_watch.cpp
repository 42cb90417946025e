// How far the progress runs ahead of the bytes read: runs one quobra command
// (its arguments as on the command line) on a thread of its own, samples the
// counters every 0.5 s as the progress rings read them (done of total), and
// sets each sample beside the share of the command's input read by then (the
// process's bytes read, from /proc/self/io, of the size given) and beside the
// share of its output written by then (BYTES_WRITTEN of what it was at the
// end: for input of one kind throughout, what the coder has done). Prints the
// samples, the largest lead over the bytes read and the largest distance
// from the output's share. Not a test: figures for bench/workers/run.
//
//   progress_watch <bytes the command reads> <quobra arguments...>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cli/cli_main.h"
#include "util/progress_state.h"

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

struct Sample {
  double seconds;
  std::uint64_t done, total, read, written;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: progress_watch <bytes the command reads> <quobra arguments...>\n");
    return 2;
  }
  const double input = std::strtod(argv[1], nullptr);
  const std::vector<std::string> args(argv + 2, argv + argc);
  const std::uint64_t read_before = bytes_read_so_far();
  std::atomic<bool> ended{false};
  std::uint8_t status = 0;
  const auto start = Clock::now();
  std::thread runner([&] {
    status = quobra::cli_main(args);
    ended = true;
  });
  std::vector<Sample> samples;
  auto next = start + std::chrono::milliseconds(500);
  while (!ended) {
    std::this_thread::sleep_until(std::min(next, Clock::now() + std::chrono::milliseconds(20)));
    if (Clock::now() < next) continue;
    samples.push_back({std::chrono::duration<double>(Clock::now() - start).count(), quobra::BYTES_DONE.load(),
                       quobra::BYTES_TOTAL.load(), bytes_read_so_far() - read_before, quobra::BYTES_WRITTEN.load()});
    next += std::chrono::milliseconds(500);
  }
  runner.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double output = static_cast<double>(quobra::BYTES_WRITTEN.load());
  fmt::print("  {:.2f} s, exit {}\n  {:>6} {:>6} {:>6} {:>6} {:>6} {:>6}\n", seconds, status, "t s", "ring%", "read%",
             "ahead", "coded%", "time%");
  double worst = -100, worst_of_time = -100, ahead_of_coded = -100, behind_coded = -100;
  for (const Sample& s : samples) {
    const double ring = s.total ? static_cast<double>(std::min(s.done, s.total) * 100 / s.total) : 0;
    const double read = std::min(100.0, input > 0 ? 100 * static_cast<double>(s.read) / input : 0);
    const double coded = output > 0 ? 100 * static_cast<double>(s.written) / output : 0;
    const double time_share = 100 * s.seconds / seconds;
    worst = std::max(worst, ring - read);
    worst_of_time = std::max(worst_of_time, ring - time_share);
    ahead_of_coded = std::max(ahead_of_coded, ring - coded);
    behind_coded = std::max(behind_coded, coded - ring);
    fmt::print("  {:6.1f} {:6.0f} {:6.1f} {:6.1f} {:6.1f} {:6.1f}\n", s.seconds, ring, read, ring - read, coded,
               time_share);
  }
  // The share of the time gone by is only a hint (the work need not be even
  // in time); the bytes read and the output are the measures.
  if (samples.empty()) worst = worst_of_time = ahead_of_coded = behind_coded = 0;
  fmt::print("  ahead of the time gone by: at most {:.1f} points\n", worst_of_time);
  fmt::print("  beside the output's share: at most {:.1f} points ahead, {:.1f} behind\n", ahead_of_coded,
             behind_coded);
  fmt::print("  most ahead of the bytes read: {:.1f} points ({})\n", worst,
             worst <= 10 ? "within 10" : "MORE THAN 10");
  return status;
}
