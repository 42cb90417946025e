// Feeds arbitrary bytes as a package name: the file stem it gives is never
// empty, is valid UTF-8, holds no path separator, NUL or control character,
// does not start or end with a dot or a space, and is its own stem.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archiver/dialogs/package_stem.h"
#include "util/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string stem = quobra::package_file_stem(name);
  if (stem.empty() || !quobra::is_valid_utf8(stem)) std::abort();
  for (unsigned char c : stem)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') std::abort();
  for (char end : {stem.front(), stem.back()})
    if (end == '.' || end == ' ') std::abort();
  if (quobra::package_file_stem(stem) != stem) std::abort();
  return 0;
}
