// The extractor's delete job given a folder as its browser gives one: the
// folder's row and the row of every name below it, all of them in the
// selection. Times the job, in wall and process CPU seconds.
//   folder_selection_bench archive.qob folder [threads]

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::fputs("usage: folder_selection_bench archive.qob folder [threads]\n", stderr);
    return 2;
  }
  const std::string archive(args[0]), folder(args[1]);
  const auto listing = quobra::list_for_browser(archive, std::nullopt);
  if (!listing) {
    std::fputs(fmt::format("cannot list {}: {}\n", archive, listing.error().message).c_str(), stderr);
    return 1;
  }
  quobra::DeleteJob job{quobra::build_read_job_options(archive, std::nullopt), {}, archive, std::nullopt};
  if (args.size() > 2) job.options.threads = std::stoull(std::string(args[2]));
  for (const quobra::ListingRow& row : listing->rows)
    if (row.name == folder || row.name.starts_with(folder + "/")) job.selection.names.insert(row.name);
  const std::size_t selected = job.selection.names.size();
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = process_cpu_seconds();
  const quobra::JobMsg msg = quobra::run_delete_job(std::move(job));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  const auto* deleted = std::get_if<quobra::DeletedMsg>(&msg);
  if (!deleted || deleted->deleted == 0) {
    std::fputs("the delete job failed\n", stderr);
    return 1;
  }
  fmt::print("  {} names selected of {}, {} deleted: {:.2f} s ({:.2f} s CPU)\n", selected, listing->rows.size(),
             deleted->deleted, seconds, process_cpu_seconds() - cpu);
  return 0;
}
