// The extractor's delete job on an archive, as its browser starts it (all
// cores unless a thread count is given), linked with the libraries the
// program takes: the whole job, then the share of listing the rewritten
// archive again, in wall and process CPU seconds. With --ring, the ring's
// figure (BYTES_DONE of BYTES_TOTAL) every `seconds` beside the share of the
// new archive written by then (BYTES_WRITTEN of its final size), and the
// most the ring ran ahead of it.
//   delete_job_bench [--ring seconds] archive.qob entry-name [threads]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "launch/read_job_options.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/model/listing.h"
#include "util/progress_state.h"

namespace {

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Stopwatch {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = process_cpu_seconds();
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
  std::string text() const { return fmt::format("{:.2f} s ({:.2f} s CPU)", seconds(), process_cpu_seconds() - cpu); }
};

// The counters as the window's ring reads them, sampled on a thread of its own.
class RingSampler {
 public:
  explicit RingSampler(double every) : every_(every) {
    if (every_ > 0) thread_ = std::thread([this] { run(); });
  }
  ~RingSampler() { stop(); }
  void stop() {
    over_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // One line per sample, "  12.0 s  ring  40 %  written  38 %", and the worst lead.
  void print(std::uint64_t final_size) const {
    if (samples_.empty() || final_size == 0) return;
    double worst = -1;
    for (const Sample& s : samples_) {
      const double ring = ring_share(s), written = std::min(1.0, static_cast<double>(s.written) / final_size);
      worst = std::max(worst, ring - written);
      fmt::print("    {:6.1f} s  ring {:3.0f} %  written {:3.0f} %\n", s.seconds, 100 * ring, 100 * written);
    }
    fmt::print("    the ring ran at most {:.0f} points ahead of the new archive on disk\n", 100 * std::max(0.0, worst));
  }

 private:
  struct Sample {
    double seconds;
    std::uint64_t done, total, written;
  };
  static double ring_share(const Sample& s) {
    return s.total == 0 ? 0.0 : static_cast<double>(std::min(s.done, s.total)) / static_cast<double>(s.total);
  }
  void run() {
    const Stopwatch clock;
    while (!over_.load()) {
      std::this_thread::sleep_for(std::chrono::duration<double>(every_));
      samples_.push_back({clock.seconds(), quobra::BYTES_DONE.load(), quobra::BYTES_TOTAL.load(),
                          quobra::BYTES_WRITTEN.load()});
    }
  }
  double every_;
  std::atomic<bool> over_{false};
  std::vector<Sample> samples_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  double ring_every = 0;
  if (args.size() >= 2 && args[0] == "--ring") {
    ring_every = std::stod(std::string(args[1]));
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2) {
    std::fputs("usage: delete_job_bench [--ring seconds] archive.qob entry-name [threads]\n", stderr);
    return 2;
  }
  const std::string archive(args[0]);
  quobra::DeleteJob job{quobra::build_read_job_options(archive, std::nullopt), {}, archive, std::nullopt};
  if (args.size() > 2) job.options.threads = std::stoull(std::string(args[2]));
  job.selection.names.insert(std::string(args[1]));
  // As the window's job starter leaves them.
  quobra::BYTES_DONE = 0;
  quobra::BYTES_TOTAL = 0;
  quobra::BYTES_WRITTEN = 0;
  const Stopwatch whole;
  RingSampler ring(ring_every);
  const quobra::JobMsg msg = quobra::run_delete_job(std::move(job));
  ring.stop();
  const std::string whole_text = whole.text();
  const auto* deleted = std::get_if<quobra::DeletedMsg>(&msg);
  if (!deleted || deleted->deleted == 0) {
    const auto* failed = std::get_if<quobra::FailedMsg>(&msg);
    std::fputs(fmt::format("the delete job failed{}\n", failed ? ": " + failed->error.message : "").c_str(), stderr);
    return 1;
  }
  const Stopwatch relist;
  const auto listing = quobra::list_for_browser(archive, std::nullopt);
  fmt::print("  oxtel delete job {:<28} {}   (listing again alone: {})\n",
             args.size() > 2 ? fmt::format("-mt{}", args[2]) : std::string("all cores"), whole_text, relist.text());
  ring.print(std::filesystem::file_size(archive));
  return listing ? 0 : 1;
}
