// Feeds arbitrary bytes as a probe's error text and as a typed destination
// to the self-extractor screen's text rules: the message line is a prefix of
// the text's first line of at most 80 characters (never a cut character),
// and a destination of white space only is never ready.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "oxtel/screens/sfx_screen.h"
#include "util/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string line = quobra::sfx_message_line(text);
  if (!text.starts_with(line) || line.find('\n') != std::string::npos) std::abort();
  std::size_t characters = 0;
  for (unsigned char c : line)
    if ((c & 0xC0) != 0x80) ++characters;
  if (characters > 80) std::abort();
  if (quobra::is_valid_utf8(text) && !quobra::is_valid_utf8(line)) std::abort();

  quobra::SfxState state;
  state.destination = std::string(text);
  const bool blank = text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
  if (quobra::sfx_request_ready(state) == blank) std::abort();
  return 0;
}
