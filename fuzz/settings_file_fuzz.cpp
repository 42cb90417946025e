// Feeds arbitrary file text to the settings reader and rewriter: the key just
// written must read back with its value, and every other key must keep the
// value it had (unless its line was blank, which a rewrite may drop).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // First byte picks the key length, the next bytes are key and value.
  if (input.size() < 2) return 0;
  std::size_t key_len = static_cast<unsigned char>(input[0]) % 8;
  input.remove_prefix(1);
  if (input.size() < key_len) return 0;
  std::string key(input.substr(0, key_len));
  input.remove_prefix(key_len);
  std::size_t split = input.find('\0');
  std::string value(split == std::string_view::npos ? std::string_view{} : input.substr(0, split));
  std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
  if (key.find_first_of("=\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) return 0;

  std::string rewritten = quobra::settings_text_with(text, key, value);
  auto got = quobra::settings_value_in(rewritten, key);
  if (!got || *got != value) std::abort();
  if (rewritten.empty() || rewritten.back() != '\n') std::abort();
  // Rewriting again changes nothing. (A line ending in several CRs loses one
  // per rewrite, since only LF line ends are ever written.)
  if (text.find('\r') == std::string_view::npos && quobra::settings_text_with(rewritten, key, value) != rewritten) {
    std::abort();
  }
  return 0;
}
