// The extractor's jobs on one archive, as its window runs them on a job
// thread: open (the listing), test, and extract everything with folders.
// Prints each job's wall time; the caller reads the process's peak memory
// (run it under /usr/bin/time, one job per run).
//   recomp_jobs_bench open|test|extract archive.qob [destination]

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "launch/read_job_options.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/model/listing.h"

namespace {

using namespace quobra;

int report(const char* job, const JobMsg& message, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (const auto* failed = std::get_if<FailedMsg>(&message)) {
    std::fprintf(stderr, "%s failed: %s\n", job, failed->error.message.c_str());
    return 1;
  }
  std::printf("%s %.2f s\n", job, seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: recomp_jobs_bench open|test|extract archive.qob [destination]\n");
    return 2;
  }
  const std::string job = argv[1], archive = argv[2];
  const auto start = std::chrono::steady_clock::now();
  if (job == "open") return report("open", run_list_job(ListJob{archive, std::nullopt}), start);
  if (job == "test") return report("test", run_test_job(build_read_job_options(archive, std::nullopt)), start);
  if (job == "extract" && argc > 3) {
    auto listing = list_for_browser(archive, std::nullopt);
    if (!listing) {
      std::fprintf(stderr, "open failed: %s\n", listing.error().message.c_str());
      return 1;
    }
    ExtractJob extract;
    for (const ListingRow& row : listing->rows) extract.selection.names.insert(row.name);
    extract.options = build_read_job_options(archive, std::nullopt);
    extract.options.command = CommandCode::ExtractWithPaths;
    extract.options.destination_dir = argv[3];
    extract.options.overwrite_mode = OverwriteMode::Overwrite;
    extract.destination = argv[3];
    return report("extract", run_extract_job(std::move(extract)), start);
  }
  std::fprintf(stderr, "unknown job %s\n", job.c_str());
  return 2;
}
