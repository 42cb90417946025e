// Test-build tool: leaves a volume set as a writer that was killed while it
// gave the set its names leaves it, for the window tests. The set whose
// first file is <new> (with the volumes after it) is copied, nameless,
// beside <old> and placed over <old> as an overwriting add places it,
// stopped dead after <steps> changes of names. Exit status 0 when it was
// stopped, with its journal left; 1 when the placement ended or failed.
//   quobra-test-stopped-placement <new> <old> <steps>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "split/set_placement.h"
#include "split/volume_format.h"
#include "util/file_io.h"
#include "util/nameless_file.h"
#include "util/path_parts.h"

int main(int argc, char** argv) {
  using namespace quobra;
  if (argc != 4) {
    std::fputs("usage: quobra-test-stopped-placement <new> <old> <steps>\n", stderr);
    return 2;
  }
  const std::string source = argv[1], target = argv[2];
  const std::string folder(path_parent_folder(target));
  std::vector<FileHandle> handles;
  std::vector<NewSetFile> files;
  for (std::uint32_t n = 1;; ++n) {
    auto bytes = read_whole_file(volume_file_name(source, n));
    if (!bytes) break;
    auto file = create_nameless_file(folder);
    if (!file || !FdWriter(file->get()).write_all(*bytes)) {
      std::fprintf(stderr, "cannot copy volume %u beside %s\n", n, target.c_str());
      return 1;
    }
    files.push_back({file->get(), {}});
    handles.push_back(std::move(*file));
  }
  if (files.empty()) {
    std::fprintf(stderr, "cannot read %s\n", source.c_str());
    return 1;
  }
  stop_placements_after_for_tests(std::atoi(argv[3]));
  auto placed = place_volume_set(target, files, SetNaming::Overwrite);
  if (placed || placed.error().message() != "stopped for tests") {
    std::fprintf(stderr, "the placement was not stopped: %s\n", placed ? "it ended" : placed.error().message().c_str());
    return 1;
  }
  return 0;
}
