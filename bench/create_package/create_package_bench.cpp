// Peak memory and time of one package export run as the CREATE PACKAGE
// dialog runs it: the request the form builds, on a worker of the window's
// registry, collected without blocking as the frame does. Run by
// bench/create_package/run, which puts tar + zstd -19 beside it.
//   create_package_bench <file or folder> <destination folder>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "archiver/dialogs/create_package_dialog.h"
#include "util/window_workers.h"

namespace {

using Clock = std::chrono::steady_clock;

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: create_package_bench <file or folder> <destination folder>\n");
    return 2;
  }
  quobra::CreatePackageForm form;
  form.name = "Bench";
  form.files = {argv[1]};
  form.password = quobra::SecretString("correct horse");
  form.password_confirm = form.password.clone();
  form.destination = argv[2];
  auto request = quobra::build_package_request(form);
  if (!request) {
    std::fprintf(stderr, "%s\n", request.error().c_str());
    return 1;
  }
  const long before = peak_rss_mib();
  quobra::WindowWorkers workers;
  const auto start = Clock::now();
  auto running = quobra::spawn_package_export(workers, std::move(*request), nullptr);
  if (!running) {
    std::fprintf(stderr, "no thread: %s\n", running.error().c_str());
    return 1;
  }
  std::optional<quobra::PackageExportOutcome> outcome;
  while (!(outcome = quobra::take_finished_package_export(workers, *running)))
    std::this_thread::sleep_for(std::chrono::milliseconds(33));  // a frame while a job runs
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!*outcome) {
    std::fprintf(stderr, "export failed: %s\n", outcome->error().c_str());
    return 1;
  }
  const auto size = std::filesystem::file_size((*outcome)->output);
  std::printf("window export   %llu -> %llu bytes  %.1f s  peak RSS %ld MiB (%ld MiB before the export)\n",
              static_cast<unsigned long long>((*outcome)->total), static_cast<unsigned long long>(size), seconds,
              peak_rss_mib(), before);
  return 0;
}
