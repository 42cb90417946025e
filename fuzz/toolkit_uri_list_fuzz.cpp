// A drag source's text/uri-list (another program's bytes) read into paths:
// every path is absolute and free of NUL bytes, there are no more of them
// than the limit, and a path written back as a URI reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolkit/uri_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view list(reinterpret_cast<const char*>(data), size);
  auto paths = quobra::toolkit::parse_file_uri_list(list, "box");
  if (paths.size() > quobra::toolkit::kMaxUriListPaths) std::abort();
  for (const auto& path : paths) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos) std::abort();
    auto again = quobra::toolkit::parse_file_uri_list(quobra::toolkit::file_uri_for_path(path));
    if (again.size() != 1 || again.front() != path) std::abort();
  }
  return 0;
}
