// The extractor's delete job on an archive, as its browser starts it (all
// cores unless a thread count is given): the whole job, then the share of
// listing the rewritten archive again, in wall and process CPU seconds.
//   delete_job_bench archive.qob entry-name [threads]

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

#include <fmt/format.h>

#include "launch/read_job_options.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/model/listing.h"

namespace {

double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Stopwatch {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = process_cpu_seconds();
  std::string text() const {
    return fmt::format("{:.2f} s ({:.2f} s CPU)",
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                       process_cpu_seconds() - cpu);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: delete_job_bench archive.qob entry-name [threads]\n", stderr);
    return 2;
  }
  const std::string archive = argv[1];
  quobra::DeleteJob job{quobra::build_read_job_options(archive, std::nullopt), {}, archive, std::nullopt};
  if (argc > 3) job.options.threads = std::stoull(argv[3]);
  job.selection.names.insert(argv[2]);
  const Stopwatch whole;
  const quobra::JobMsg msg = quobra::run_delete_job(std::move(job));
  const std::string whole_text = whole.text();
  const auto* deleted = std::get_if<quobra::DeletedMsg>(&msg);
  if (!deleted || deleted->deleted == 0) {
    std::fputs("the delete job failed\n", stderr);
    return 1;
  }
  const Stopwatch relist;
  const auto listing = quobra::list_for_browser(archive, std::nullopt);
  fmt::print("  oxtel delete job {:<28} {}   (listing again alone: {})\n",
             argc > 3 ? fmt::format("-mt{}", argv[3]) : std::string("all cores"), whole_text, relist.text());
  return listing ? 0 : 1;
}
