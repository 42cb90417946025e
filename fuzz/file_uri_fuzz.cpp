// The file chooser's answers: any bytes as a URI decode to a path that holds
// no NUL and starts with "/", or are refused with a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/file_uri.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view uri(reinterpret_cast<const char*>(data), size);
  auto path = quobra::path_from_file_uri(uri);
  if (path) {
    const std::string& bytes = path->native();
    if (bytes.empty() || bytes.front() != '/' || bytes.find('\0') != std::string::npos) std::abort();
    if (bytes.size() > uri.size()) std::abort();
  } else if (path.error().empty()) {
    std::abort();
  }
  return 0;
}
