// Feeds arbitrary bytes to the spool item reader: every path it yields is
// non-empty and holds no line feed, and paths written back read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/shell_batching.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  auto paths = quobra::spool_item_paths(content);
  for (const auto& p : paths) {
    if (p.empty() || p.native().find('\n') != std::string::npos) std::abort();
  }
  // Without carriage returns, writing the paths back (their bytes as they
  // are) gives an item that reads back to exactly the same paths.
  if (content.find('\r') == std::string_view::npos) {
    if (quobra::spool_item_paths(quobra::spool_item_text(paths)) != paths) std::abort();
  }
  return 0;
}
