// The ZIP listing, layout check and entry readers on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foreign/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quobra::MemoryForeignFile file(std::vector<std::uint8_t>(data, data + size));
  std::uint64_t directory_offset = 0;
  auto entries = quobra::list_zip_archive(file, "fuzz.zip", &directory_offset);
  if (!entries) return 0;
  // The layout check reads every local header; the entries are still read
  // after a refusal so that the entry readers meet overlapping data too.
  (void)quobra::check_zip_layout(file, *entries, directory_offset);
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::size_t budget = 4 << 20;  // output across all entries, so a Deflate bomb stays quick
  for (const auto& entry : *entries) {
    auto reader = quobra::open_zip_entry_reader(file, entry);
    if (!reader) continue;
    std::uint64_t left = entry.size;
    while (left > 0 && budget > 0) {
      auto got = (*reader)->read(buffer);
      if (!got || *got == 0) break;
      left -= std::min<std::uint64_t>(left, *got);
      budget -= std::min(budget, *got);
    }
  }
  return 0;
}
