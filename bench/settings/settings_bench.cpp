// The cost of one settings read in the files a window may meet: an ordinary
// one, one with a 15 MB line before the keys, and one over the size limit.
// A window's start reads about twenty keys, and it reads three more every two
// seconds. settings_bench <work folder>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings_file.h"

namespace {

double milliseconds_per_read(const char* key, int reads) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reads; ++i) (void)quobra::settings_get(key);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return took.count() / reads;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const std::string keys = "language=fr\nskin=pizza\n";
  std::string padding;
  while (padding.size() <= (17u << 20)) padding += "# " + std::string(1000, '-') + "\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"ordinary file", "sounds=on\n" + keys},
      {"15 MB line first", "destination=/" + std::string(15'000'000, 'a') + "\n" + keys},
      {"17 MiB file", keys + padding},
  };
  for (const Case& c : cases) {
    const auto file = folder / "settings.txt";
    std::ofstream(file, std::ios::binary) << c.text;
    ::setenv("QUOBRA_GUI_SETTINGS", file.c_str(), 1);
    std::printf("%-18s a key that is there %8.3f ms, a missing key %8.3f ms per read\n", c.name,
                milliseconds_per_read("skin", 20), milliseconds_per_read("oxtel_recent", 20));
  }
  return 0;
}
