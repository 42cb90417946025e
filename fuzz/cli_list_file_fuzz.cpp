// Feeds arbitrary bytes to the list-file reader: every name must be valid
// UTF-8, one line, not empty, and free of quotes at either end; the names
// written back, each quoted on its own line, read as the same names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/option_parser.h"
#include "util/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names = quobra::parse_list_text(input);
  std::string again;
  for (const auto& name : names) {
    if (name.empty() || !quobra::is_valid_utf8(name) || name.find('\n') != std::string::npos) std::abort();
    if (name.front() == '"' || name.back() == '"') std::abort();
    again += "\"" + name + "\"\n";
  }
  if (quobra::parse_list_text(again) != names) std::abort();
  return 0;
}
