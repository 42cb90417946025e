/*
 * Turns one gathered entry into its archive bytes and keeps the totals of an add. A folder is a
 * record alone; a file is opened, measured and offered to the content filters, and if they decline
 * it is copied through the caller's buffer between its record and its CRC-32. The sequential adder
 * runs this for one entry after another with a single buffer, adds each outcome to the statistics
 * and prints its line. CANCEL_REQUESTED is looked at between entries and between copied pieces.
 */
#include "adders/entry_encoder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "adders/content_filters.h"
#include "media/source_file.h"
#include "qob_format/archive_format.h"
#include "qob_format/entry_record_writer.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/progress_state.h"
#include "util/stdout_text.h"

namespace quobra {

// Skipping is possible up to the point where the size is known, since out is still untouched.
// Later failures are returned as errors, because a record may already be written.
std::expected<EntryOutcome, CommandError> encode_entry(ByteWriter& out, const AddEntry& entry,
                                                       const JobOptions& options, EncodeFlags flags,
                                                       std::span<std::uint8_t> buffer, InputProgress& progress) {
  EntryOutcome outcome;
  const std::string shown_path = display_text(entry.disk_path);
  if (entry.folder) {
    // A folder has no size, data or CRC-32, and it does not raise FILES_DONE.
    if (auto put = write_entry_record(out, kRecordFolder, entry.entry_name, entry.mtime, entry.mode, std::nullopt); !put)
      return fail_write(put.error());
    if (!options.quiet) outcome.progress_line = fmt::format("Adding    {}/", terminal_safe_text(entry.entry_name));
    return outcome;
  }
  auto file = open_for_reading(entry.disk_path);
  if (!file) {
    print_warning(fmt::format("Cannot open '{}': {} - skipped", shown_path, file.error().message()));
    outcome.skipped = true;
    return outcome;
  }
  struct stat st {};
  // Asked of the open descriptor and not of the path, so the size belongs to the file that is read
  // even if the path is replaced meanwhile.
  if (::fstat(file->get(), &st) != 0) {
    print_warning(fmt::format("Cannot read size of '{}': {} - skipped", shown_path, std::strerror(errno)));
    outcome.skipped = true;
    return outcome;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  outcome.size = size;
  FdSourceFile source(file->release());
  auto filtered = encode_with_content_filters(out, entry, options, flags, source, size, outcome, progress);
  if (!filtered) return std::unexpected(filtered.error());
  if (*filtered) return outcome;

  if (auto put = write_entry_record(out, kRecordFile, entry.entry_name, entry.mtime, entry.mode, size); !put)
    return fail_write(put.error());
  Crc32 crc;
  std::uint64_t remaining = size;
  while (remaining > 0) {
    // With a buffer of 262,144 bytes, a file of 600,000 is read as 262,144, 262,144 and 75,712.
    // Bytes appended after the size was taken are left out, since the record has fixed the length.
    // The buffer must not be empty: a request for 0 bytes would look like a file that became
    // shorter.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
    auto got = source.read(buffer.first(want));
    if (!got) return std::unexpected(make_read_error(entry.disk_path, got.error()));
    if (*got == 0)
      return command_fail(CommandErrorKind::Fatal,
                          fmt::format("'{}' became shorter while it was being archived; aborting (archive not created).",
                                      shown_path));
    crc.update(buffer.first(*got));
    if (auto put = out.write_all(buffer.first(*got)); !put) return fail_write(put.error());
    progress.handed_on(*got);
    remaining -= *got;
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
  }
  std::vector<std::uint8_t> crc_bytes;
  put_le<std::uint32_t>(crc_bytes, crc.value());
  if (auto put = out.write_all(crc_bytes); !put) return fail_write(put.error());
  FILES_DONE.fetch_add(1, std::memory_order_relaxed);
  if (!options.quiet) outcome.progress_line = fmt::format("Adding    {}", terminal_safe_text(entry.entry_name));
  return outcome;
}

// A skipped file touches no other total. Folders count as written entries with 0 bytes.
void add_outcome(AddStats& stats, const EntryOutcome& outcome) {
  if (outcome.skipped) {
    ++stats.skipped;
    return;
  }
  ++stats.entries_written;
  stats.bytes += outcome.size;
  if (outcome.media_filtered) ++stats.media_filtered;
  if (outcome.recompressed) ++stats.recompressed;
}

std::expected<void, CommandError> add_entries_sequential(ByteWriter& out, const std::vector<AddEntry>& entries,
                                                         const std::vector<std::size_t>& order,
                                                         const JobOptions& options, EncodeFlags flags,
                                                         AddStats& stats) {
  std::vector<std::uint8_t> buffer(kAddReadBufferSize);
  for (std::size_t index : order) {
    // Needed besides the check in encode_entry's copy loop, which folders, empty files and
    // filtered files do not pass through.
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
    auto outcome = encode_entry(out, entries[index], options, flags, buffer);
    if (!outcome) return std::unexpected(outcome.error());
    // Reached after a successful encoding, so when an error ends the run the statistics cover the
    // entries before it.
    add_outcome(stats, *outcome);
    if (!outcome->progress_line.empty()) {
      (void)write_stdout_text(outcome->progress_line + "\n");
    }
  }
  return {};
}

}  // namespace quobra
