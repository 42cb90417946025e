// Feeds arbitrary bytes to the volume-set journal reader: whatever it
// accepts is written back to the very same bytes, and reads back equal. The
// bytes are read once as they come and once with their CRC mended, so that
// changed journals reach the check of the names they hold, as seen from
// their own first name and from two names of a set: a journal it takes names
// nothing but its volumes' files, under the placement's forms.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "split/set_journal.h"
#include "split/volume_format.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/path_parts.h"

namespace {

void check_names(const quobra::SetJournal& journal) {
  for (const std::string opened : {journal.first_name, std::string("x.qob"), std::string("x.q07")}) {
    if (!quobra::journal_names_only_its_set(journal, opened)) continue;
    if (quobra::volume_stem(journal.first_name) != quobra::volume_stem(opened)) std::abort();
    for (const quobra::JournalEntry& entry : journal.entries) {
      const std::string volume(quobra::path_last_component(quobra::volume_file_name(journal.first_name, entry.volume)));
      if (!entry.name.starts_with(volume) || entry.name.find(".quobra-", volume.size()) == std::string::npos)
        std::abort();
    }
  }
}

void read_back(std::span<const std::uint8_t> bytes) {
  auto journal = quobra::decode_set_journal(bytes);
  if (!journal) return;
  const auto again = quobra::encode_set_journal(*journal);
  if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
  if (quobra::decode_set_journal(again) != journal) std::abort();
  check_names(*journal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  read_back(std::span<const std::uint8_t>(data, size));
  if (size < 4) return 0;
  std::vector<std::uint8_t> mended(data, data + size);
  mended.resize(size - 4);
  quobra::put_le<std::uint32_t>(mended, quobra::crc32_of(mended));
  read_back(mended);
  return 0;
}
