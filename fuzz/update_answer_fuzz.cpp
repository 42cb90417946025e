// The web site's answer is outside input: any bytes must read into some
// UpdateInfo without a fault, and the version comparison must stay a strict
// order on whatever text the answer names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "update/update_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto info = quobra::update::update_info_from_answer(body, "1.13.10", "https://example.invalid/#download");
  if (quobra::update::is_newer_version(info.latest, info.latest)) __builtin_trap();
  if (info.url.empty()) __builtin_trap();
  (void)quobra::update::parse_version_numbers(body);
  return 0;
}
