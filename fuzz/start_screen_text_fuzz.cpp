// Feeds arbitrary bytes as a failed opening's message to the start screen's
// error line: the line is valid UTF-8, at most 80 characters, one line, and
// holds no control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "oxtel/screens/start_screen.h"
#include "util/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const std::string line = quobra::opening_error_line(message);
  if (!quobra::is_valid_utf8(line)) std::abort();
  if (quobra::count_scalar_values(line) > quobra::kOpeningErrorCharacters) std::abort();
  for (unsigned char c : line)
    if (c < 0x20 || c == 0x7F) std::abort();
  return 0;
}
