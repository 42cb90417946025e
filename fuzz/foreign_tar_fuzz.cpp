// The TAR reader on arbitrary bytes, plain or behind the gzip decoder (chosen
// by the first byte), reading part of each entry's data as extraction does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foreign/tar_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool gzipped = data[0] & 1;
  auto file = std::make_unique<quobra::MemoryForeignFile>(std::vector<std::uint8_t>(data + 1, data + size));
  quobra::TarStreamReader reader(quobra::open_tar_source(std::move(file), gzipped));
  std::vector<std::uint8_t> buffer(4096);
  for (int i = 0; i < 100000; ++i) {
    auto next = quobra::read_next_tar_header(reader);
    if (!next || !*next) break;
    const auto& entry = **next;
    if (entry.is_dir || entry.is_link || i % 2) continue;  // leave every other entry to the skip
    // Real bytes of the entry, holes included, up to a bound per entry.
    for (int piece = 0; piece < 64; ++piece) {
      auto got = quobra::read_tar_entry_data(reader, buffer);
      if (!got || *got == 0) break;
    }
  }
  return 0;
}
