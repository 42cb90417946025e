/*
 * Walks the payload of an archive record by record, decodes each file's data without keeping it
 * and compares its CRC-32 with the stored one. The reader is a single forward stream, so record,
 * data and stored CRC must be consumed in that order before the next record can be read. A CRC
 * mismatch is counted and the walk goes on, while a read or decoding error ends it at once.
 * Success is returned only after the end record, the archive's end and the counts have been
 * checked.
 */
#include "cli/test_command.h"

#include <cstdio>

#include <fmt/format.h>

#include "archive/archive_opening.h"
#include "archive/archive_reader.h"
#include "archive/entry_decoder.h"
#include "archive/entry_record_reader.h"
#include "foreign/foreign_kind.h"

namespace quobra {

namespace {

// Counts and discards; the decoding computes the CRC-32.
class DiscardWriter : public ByteWriter {
 public:
  // Accepts everything, so an error from extract_entry_data cannot come from the output side.
  IoResult<void> write_all(std::span<const std::uint8_t>) override { return {}; }
};

void print(std::FILE* stream, const std::string& text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace

CommandOutcome run_test_command(const JobOptions& options) {
  if (detect_foreign_kind(options.archive_path) != ForeignKind::None)
    return command_fail(CommandErrorKind::Fatal, "Testing ZIP, TAR and GZIP files is not supported yet.");
  auto opened = open_archive(options);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  std::vector<std::uint8_t> buffer(kArchiveReadBufferSize);
  std::uint64_t records = 0, failures = 0;
  for (;;) {
    auto next = read_entry_record(reader.payload());
    if (!next) return std::unexpected(next.error());
    if (auto* end = std::get_if<EndRecord>(&*next)) {
      // The end check and the record count come before the CRC failures, so their errors win. With
      // three records, an end count of 3 and one mismatch, the result is "1 file(s) failed"; with
      // an end count of 4 it is the count mismatch.
      if (auto ok = verify_archive_end(reader); !ok) return std::unexpected(ok.error());
      if (end->count != records) return command_fail(CommandErrorKind::Damaged, "Entry count mismatch: the archive is damaged.");
      if (failures != 0)
        return command_fail(CommandErrorKind::Damaged, fmt::format("{} file(s) failed the CRC check.", failures));
      if (!options.quiet)
        print(stdout, fmt::format("\nAll OK ({} entries){}\n", records, reader.encrypted ? " - authentication verified" : ""));
      return 0;
    }
    const EntryRecord& record = std::get<EntryRecord>(*next);
    // Folders are counted too, before they are skipped, because the end record's count is compared
    // with this total.
    ++records;
    if (record.is_folder) continue;
    std::uint32_t crc = 0;
    // Unfiltered data is passed over by its recorded size; filtered data has to go through the
    // extraction path to give the CRC of the file's content.
    if (!record.filter) {
      auto got = skip_data_with_crc(reader, record.size, buffer);
      if (!got) return std::unexpected(got.error());
      crc = *got;
    } else {
      DiscardWriter discard;
      auto got = extract_entry_data(reader.payload(), record, discard, buffer);
      if (!got) return std::unexpected(got.error());
      crc = *got;
    }
    auto stored = read_stored_crc(reader);
    if (!stored) return std::unexpected(stored.error());
    if (*stored == crc) {
      if (!options.quiet) print(stdout, fmt::format("Testing   {}   OK\n", record.name));
    } else {
      ++failures;
      // Pushes out the buffered OK lines first, so that the failure appears after them when both
      // streams go to the same place. Failures are printed even in quiet mode.
      std::fflush(stdout);
      print(stderr, fmt::format("Testing   {}   FAILED (CRC mismatch)\n", record.name));
    }
  }
}

}  // namespace quobra
