// Feeds arbitrary file text to the settings reader and rewriter: the key just
// written must read back with its value, a rewrite of the rewritten text must
// change nothing, and a line the reader skips must come through byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/settings_text.h"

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
  if (key.find('=') != std::string::npos) return 0;
  if (quobra::settings_entry_fault(key, value) != quobra::SettingsEntryFault::None) return 0;

  std::string rewritten = quobra::settings_text_with(text, key, value);
  auto got = quobra::settings_value_in(rewritten, key);
  if (!got || *got != value) std::abort();
  if (rewritten.empty() || rewritten.back() != '\n') std::abort();
  // Only the first rewrite turns CR LF into LF and drops blank lines.
  if (quobra::settings_text_with(rewritten, key, value) != rewritten) std::abort();
  // Every line that is no entry (for any key) is carried over as it was.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    if (!quobra::is_settings_entry(raw) && rewritten.find(std::string(raw) + "\n") == std::string::npos) std::abort();
    start = end + 1;
  }
  return 0;
}
