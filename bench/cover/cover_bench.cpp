// Times the cover import of one picture and reports the peak memory of the
// process. Run by bench/cover/run, which puts ImageMagick beside it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "picture/cover_import.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cover_bench <picture> <output.jpg>\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  auto cover = quobra::import_cover_picture(argv[1]);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!cover) {
    std::fprintf(stderr, "%s\n", cover.error().c_str());
    return 1;
  }
  std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(cover->data()),
                                                 static_cast<std::streamsize>(cover->size()));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("ours         %.3f s  %zu bytes  peak RSS %ld MiB\n", seconds, cover->size(), usage.ru_maxrss / 1024);
  return 0;
}
