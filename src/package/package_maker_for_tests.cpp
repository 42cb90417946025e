// Test-build tool: writes a package for the window tests of both programs,
// through the export the CREATE PACKAGE dialog uses. The password is the first line of standard input, so it
// never shows in a process list.
//   quobra-test-package <output> <name> [--eula FILE] [--description TEXT] [--author TEXT] [--cover FILE] <sources...>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "package/package_export.h"

int main(int argc, char** argv) {
  using namespace quobra;
  if (argc < 4) {
    std::fputs("usage: quobra-test-package <output> <name> [--eula FILE] [--description TEXT] [--author TEXT] [--cover FILE] <sources...>\n", stderr);
    return 2;
  }
  PackageExportRequest request;
  request.output = argv[1];
  request.name = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--eula" && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      request.eula = std::string(std::istreambuf_iterator<char>(in), {});
    } else if (arg == "--cover" && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      request.cover = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    } else if (arg == "--author" && i + 1 < argc) {
      request.author = argv[++i];
    } else if (arg == "--description" && i + 1 < argc) {
      request.description = argv[++i];
    } else {
      request.sources.emplace_back(arg);
    }
  }
  std::string password;
  std::getline(std::cin, password);
  request.password = SecretString(password);
  password.assign(password.size(), '\0');
  auto made = export_package(request);
  if (!made) {
    std::fprintf(stderr, "%s\n", made.error().c_str());
    return 1;
  }
  return 0;
}
