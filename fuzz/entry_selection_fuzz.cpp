// Feeds a pattern and a stored name (split at the first NUL byte) to the
// wildcard matcher, the entry selection and the safe-path maker: none may
// crash, a safe path holds only ordinary components, and a few matches hold
// for any name. The pattern part, split at line breaks, is also compiled as
// one list, which must select what one of its patterns selects alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "job/entry_names.h"
#include "job/entry_patterns.h"
#include "job/wildcard_match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view pattern = input.substr(0, split == std::string_view::npos ? input.size() : split);
  std::string_view name = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);
  if (pattern.size() > 512 || name.size() > 4096) return 0;

  (void)quobra::wildcard_match(pattern, name);
  (void)quobra::match_entry_name(pattern, name);
  if (!quobra::wildcard_match("*", name) || !quobra::match_entry_name("", name)) std::abort();
  // An invalid pattern still matches its own bytes; a pattern free of
  // wildcard characters matches exactly itself.
  if (!quobra::WildcardPattern::compile(pattern) && !quobra::wildcard_match(pattern, pattern)) std::abort();
  if (!quobra::has_wildcard_chars(pattern) && quobra::wildcard_match(pattern, name) != (pattern == name)) std::abort();

  std::vector<std::string> patterns;
  bool any = false;
  for (std::size_t start = 0;;) {
    const std::size_t end = pattern.find('\n', start);
    patterns.emplace_back(pattern.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    any = any || quobra::match_entry_name(patterns.back(), name);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (quobra::EntryPatterns(patterns).any_matches(name) != any) std::abort();

  if (auto parts = quobra::sanitize_entry_path(name)) {
    if (parts->empty()) std::abort();
    for (const auto& part : *parts)
      if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        std::abort();
  }
  return 0;
}
