// Feeds arbitrary bytes to the volume-set journal reader: whatever it
// accepts is written back to the very same bytes, and reads back equal.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "split/set_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto journal = quobra::decode_set_journal(bytes);
  if (!journal) return 0;
  const auto again = quobra::encode_set_journal(*journal);
  if (again.size() != size || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
  if (quobra::decode_set_journal(again) != journal) std::abort();
  return 0;
}
