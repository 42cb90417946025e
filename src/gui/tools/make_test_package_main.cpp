// quobra-test-package: writes a package for the window tests, through the
// same export the CREATE PACKAGE dialog uses. Test builds only.
//   quobra-test-package <output> <password> <name> <author> <description> <eula file or -> <cover file or -> <sources...>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "package/package_export.h"

namespace {

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9) {
    std::fprintf(stderr, "usage: %s output password name author description eula|- cover|- sources...\n", argv[0]);
    return 2;
  }
  quobra::PackageExportRequest request;
  request.output = argv[1];
  request.password = quobra::SecretString(std::string_view(argv[2]));
  request.name = argv[3];
  request.author = argv[4];
  request.description = argv[5];
  if (std::string(argv[6]) != "-") request.eula = read_all(argv[6]);
  if (std::string(argv[7]) != "-") {
    const std::string cover = read_all(argv[7]);
    request.cover.emplace(cover.begin(), cover.end());
  }
  for (int i = 8; i < argc; ++i) request.sources.emplace_back(argv[i]);
  auto made = quobra::export_package(request);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  return 0;
}
