// Times one package export and opening of a folder, and the key derivation
// alone. Run by bench/package/run, which puts the peers beside it.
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
long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: package_bench <folder> <work folder>\n");
    return 2;
  }
  const std::string source = argv[1], work = argv[2];
  const std::uint8_t salt[16] = {1};
  auto start = Clock::now();
  auto keys = quobra::derive_package_keys(std::span<const std::uint8_t>(salt, 3), salt);
  std::printf("ours    key derivation (600,000 x SHA-256)          %.3f s\n", seconds_since(start));

  quobra::PackageExportRequest request;
  request.sources = {source};
  request.name = "Bench";
  request.password = quobra::SecretString("correct horse");
  request.output = work + "/bench.qob";
  start = Clock::now();
  auto exported = quobra::export_package(request);
  double export_seconds = seconds_since(start);
  if (!exported) {
    std::fprintf(stderr, "export failed: %s\n", exported.error().c_str());
    return 1;
  }
  auto size = std::filesystem::file_size(request.output);
  std::printf("ours    export  %llu -> %llu bytes (%.2f%%)  %.2f s\n", static_cast<unsigned long long>(exported->total),
              static_cast<unsigned long long>(size), 100.0 * size / exported->total, export_seconds);
  quobra::PackageOpenRequest open;
  open.package = request.output;
  open.password = request.password.clone();
  open.destination = work + "/opened";
  start = Clock::now();
  auto opened = quobra::open_package(open);
  if (!opened) {
    std::fprintf(stderr, "open failed: %s\n", opened.error().c_str());
    return 1;
  }
  std::printf("ours    open    %llu files  %.2f s   peak RSS %ld MiB\n", static_cast<unsigned long long>(opened->files),
              seconds_since(start), peak_rss_mib());
  return 0;
}
