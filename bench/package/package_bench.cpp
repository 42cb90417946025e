// One package export or opening, timed, with the process's peak RSS; the key
// derivation alone. Run by bench/package/run, which puts the peers beside it.
//   package_bench keys
//   package_bench export <folder> <package>
//   package_bench open <package> <folder>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "package/package_cipher.h"
#include "package/package_export.h"
#include "package/package_open.h"

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
// Linux gives ru_maxrss in KiB, so dividing by 1024 yields MiB. It is the high-water mark of the
// whole process and never falls, which is why one run does a single export or opening: a second
// one would inherit the peak of the first.
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}
// Export and open share this password, so a package written by the export mode can be read back by
// the open mode.
const char* const kPassword = "correct horse";

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (mode == "keys" && argc == 2) {
    // The first byte is 1 and the other fifteen are zero. The call below passes the first three
    // bytes (1, 0, 0) as its first argument and the whole array as its second, so each run derives
    // from the same input.
    const std::uint8_t salt[16] = {1};
    auto start = Clock::now();
    auto keys = quobra::derive_package_keys(std::span<const std::uint8_t>(salt, 3), salt);
    std::printf("ours    key derivation (600,000 x SHA-256)          %.3f s\n", seconds_since(start));
    return 0;
  }
  if (mode == "export" && argc == 4) {
    quobra::PackageExportRequest request;
    request.sources = {argv[2]};
    request.name = "Bench";
    request.password = quobra::SecretString(kPassword);
    request.output = argv[3];
    auto start = Clock::now();
    auto exported = quobra::export_package(request);
    // A failure goes to stderr with exit code 1, so stdout carries a figure only for an export
    // that succeeded.
    if (!exported) {
      std::fprintf(stderr, "export failed: %s\n", exported.error().c_str());
      return 1;
    }
    // The time is taken before the package's size is looked up, which keeps that lookup out of the
    // figure.
    double seconds = seconds_since(start);
    auto size = std::filesystem::file_size(request.output);
    // The percentage is the package's size over the total the export reports: 50 bytes from 200
    // print as 25.00%.
    std::printf("ours    export  %llu -> %llu bytes (%.2f%%)  %.2f s   peak RSS %ld MiB\n",
                static_cast<unsigned long long>(exported->total), static_cast<unsigned long long>(size),
                100.0 * static_cast<double>(size) / static_cast<double>(exported->total), seconds, peak_rss_mib());
    return 0;
  }
  if (mode == "open" && argc == 4) {
    quobra::PackageOpenRequest open;
    open.package = argv[2];
    open.password = quobra::SecretString(kPassword);
    open.destination = argv[3];
    auto start = Clock::now();
    auto opened = quobra::open_package(open);
    if (!opened) {
      std::fprintf(stderr, "open failed: %s\n", opened.error().c_str());
      return 1;
    }
    std::printf("ours    open    %llu files  %.2f s   peak RSS %ld MiB\n", static_cast<unsigned long long>(opened->files),
                seconds_since(start), peak_rss_mib());
    return 0;
  }
  std::fprintf(stderr, "usage: package_bench keys | export <folder> <package> | open <package> <folder>\n");
  return 2;
}
