// The OPEN PACKAGE dialog's job on a large package, one step per process so
// that each peak resident size is its own: "export" writes the package with
// the exporter the CREATE PACKAGE dialog uses, "open" runs the dialog's job
// function on it. Run by bench/gui/open_package_run, which puts the peers
// beside it.
//   gui_open_package_bench export <source folder> <package>
//   gui_open_package_bench open <package> <destination>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "archiver/dialogs/open_package_dialog.h"
#include "package/package_export.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}
constexpr std::string_view kPassword = "correct horse";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: gui_open_package_bench export|open <from> <to>\n");
    return 2;
  }
  const std::string mode = argv[1], from = argv[2], to = argv[3];
  const auto start = Clock::now();
  if (mode == "export") {
    quobra::PackageExportRequest request;
    request.sources = {from};
    request.name = "Bench";
    request.password = quobra::SecretString(kPassword);
    request.output = to;
    auto exported = quobra::export_package(request);
    if (!exported) {
      std::fprintf(stderr, "export failed: %s\n", exported.error().c_str());
      return 1;
    }
    std::printf("ours    export  %llu -> %llu bytes  %.2f s   peak RSS %ld MiB\n",
                static_cast<unsigned long long>(exported->total),
                static_cast<unsigned long long>(std::filesystem::file_size(to)), seconds_since(start), peak_rss_mib());
    return 0;
  }
  quobra::PackageOpenRequest request;
  request.package = from;
  request.password = quobra::SecretString(kPassword);
  request.destination = to;
  auto opened = quobra::run_package_open_job(request);
  if (!opened) {
    std::fprintf(stderr, "open failed: %s\n", opened.error().c_str());
    return 1;
  }
  std::printf("ours    open (the dialog's job)  %llu files  %.2f s   peak RSS %ld MiB\n",
              static_cast<unsigned long long>(opened->files), seconds_since(start), peak_rss_mib());
  return 0;
}
