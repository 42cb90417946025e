// How far the progress figures of the windows run ahead of the work. Runs a
// job as the windows do (a compression at Fast, Medium or Best with the
// archiver window's options; the extractor's listing or test of an archive)
// on a thread of its own, samples the counters every 0.5 s as the rings read
// them, and, once the job has ended, sets each sample beside the share of the
// work done by then: at Fast and Medium the bytes of the archive on disk (its
// temporary volume, looked at with stat) of the finished archive's size;
// at Best, whose groups are coded into the workers' spools and appended only
// at the end, and for reading, the share of the job's time gone by. Not a
// test: figures for the report.
//
//   progress_bench make <file> <megabytes>   zeros with 1/64 noise in every MiB
//   progress_bench add fast|medium|best <input> <archive>
//   progress_bench list|test <archive>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "commands/add_command.h"
#include "commands/test_command.h"
#include "oxtel/model/listing.h"
#include "oxtel/model/window_consoles.h"
#include "util/owned_temporaries.h"
#include "util/progress_state.h"

namespace {

using namespace quobra;
using Clock = std::chrono::steady_clock;

struct Sample {
  double seconds;
  std::uint64_t done, total, written, on_disk;
};

std::uint64_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

int make_input(const char* path, long megabytes) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::vector<std::uint8_t> mib(1 << 20, 0);
  std::mt19937 random(42);
  for (long i = 0; i < megabytes; ++i) {
    std::fill(mib.begin(), mib.end(), 0);
    for (std::size_t j = 0; j < mib.size() / 64; ++j) mib[j] = static_cast<std::uint8_t>(random());
    if (std::fwrite(mib.data(), 1, mib.size(), out) != mib.size()) return 1;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

// `output`, for a compression: the archive being written.
template <typename Job>
int measure(const std::string& label, Job job, std::optional<std::string> output = std::nullopt) {
  BYTES_DONE = 0;
  BYTES_TOTAL = 0;
  BYTES_WRITTEN = 0;
  CANCEL_REQUESTED = false;
  std::vector<Sample> samples;
  const auto start = Clock::now();
  std::atomic<bool> ended{false};
  std::string failure;
  std::thread runner([&] {
    failure = job();
    ended = true;
  });
  auto next = start + std::chrono::milliseconds(500);
  while (!ended) {
    std::this_thread::sleep_until(std::min(next, Clock::now() + std::chrono::milliseconds(20)));
    if (Clock::now() < next) continue;
    samples.push_back({std::chrono::duration<double>(Clock::now() - start).count(), BYTES_DONE.load(),
                       BYTES_TOTAL.load(), BYTES_WRITTEN.load(),
                       output ? file_size(*output + own_temporary_tag()) : 0});
    next += std::chrono::milliseconds(500);
  }
  runner.join();
  const double final_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!failure.empty()) {
    fmt::print("{}: failed: {}\n", label, failure);
    return 1;
  }
  const double final_size = output ? static_cast<double>(file_size(*output)) : 0;
  const char* measure_name = output ? "disk%" : "time%";
  fmt::print("{}: {:.2f} s\n  {:>6} {:>6} {:>6} {:>6} {:>6} {:>10} {:>10} {:>10} {:>10}\n", label, final_seconds, "t s",
             "ring%", measure_name, "ahead", "time%", "done MB", "total MB", "written MB", "disk MB");
  double worst = -100;
  for (const Sample& s : samples) {
    const std::uint64_t done = std::min(s.done, s.total);
    const double ring = s.total ? static_cast<double>(done * 100 / s.total) : 0;
    const double time_share = 100 * s.seconds / final_seconds;
    const double work = output ? 100 * static_cast<double>(s.on_disk) / final_size : time_share;
    worst = std::max(worst, ring - work);
    fmt::print("  {:6.1f} {:6.0f} {:6.1f} {:6.1f} {:6.1f} {:10.1f} {:10.1f} {:10.1f} {:10.1f}\n", s.seconds, ring, work,
               ring - work, time_share, s.done / 1e6, s.total / 1e6, s.written / 1e6, s.on_disk / 1e6);
  }
  fmt::print("  most ahead of the work done ({}): {:.1f} points ({})\n", measure_name, worst,
             worst <= 10 ? "within 10" : "MORE THAN 10");
  return 0;
}

std::string message_of(const CommandOutcome& outcome) { return outcome ? std::string() : outcome.error().message; }

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "make" && argc == 4) return make_input(argv[2], std::atol(argv[3]));
  if (what == "add" && argc == 5) {
    const std::string level = argv[2];
    JobOptions options;  // as the archiver window's compression sets them
    options.archive_path = argv[4];
    options.names = {argv[3]};
    options.password = PasswordRequest{};
    options.level_mode = level == "best" ? LevelMode::Maximum : LevelMode::Zstd;
    options.zstd_level = level == "fast" ? 1 : 6;
    options.threads = 0;
    options.quiet = true;
    options.path_mode = PathMode::NamesOnly;
    options.filter_mode = FilterMode::Trial;
    options.overwrite_mode = OverwriteMode::Overwrite;
    options.command = CommandCode::Add;
    return measure(fmt::format("add at {}", level), [&] { return message_of(create_archive(options)); },
                   level == "best" ? std::nullopt : std::optional<std::string>(options.archive_path));
  }
  if ((what == "list" || what == "test") && argc == 3) {
    const std::string archive = argv[2];
    if (what == "list")
      return measure("opening (listing) in the extractor", [&]() -> std::string {
        auto listed = list_for_browser(archive, std::nullopt);
        return listed ? std::string() : listed.error().message;
      });
    JobOptions options;
    options.archive_path = archive;
    options.quiet = true;
    options.command = CommandCode::Test;
    return measure("test in the extractor", [&] {
      WindowCommandConsole console;
      return message_of(run_test_command(options, console));
    });
  }
  std::fprintf(stderr, "usage: progress_bench make <file> <MB> | add fast|medium|best <input> <archive> | list|test <archive>\n");
  return 2;
}
