// Feeds arbitrary text to the volume-size parser: a size is always between 1
// byte and 2^63 bytes, and spaces inside the text never change it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "split/volume_size.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto bytes = quobra::parse_volume_size(text);
  if (bytes && (*bytes < 1 || *bytes > 9223372036854775808ull)) std::abort();
  std::string spaced;
  for (char c : text) {
    spaced += c;
    spaced += ' ';
  }
  if (quobra::parse_volume_size(spaced) != bytes) std::abort();
  return 0;
}
