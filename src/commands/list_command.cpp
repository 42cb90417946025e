/*
 * Prints what an archive holds, as a table or as bare names. The archive's kind picks one of two
 * paths: a native archive is walked record by record with its file data read past, while a foreign
 * one arrives as a finished entry list. Both paths filter by name, add up totals and send their
 * text through one buffered output that remembers its first write error. They therefore have to
 * look at that state during the loop and once more after the last flush before they may report
 * success. Modes and times become text in functions that keep no state.
 */
#include "commands/list_command.h"

#include <fmt/format.h>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_kind.h"
#include "job/name_selection.h"
#include "parallel_read/parallel_reading.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/entry_walker.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// A listing's text: collected in 64 KiB and written in pieces of that size,
// never with a system call per line or field. The first failure is kept and
// every later write is dropped, so callers check failed() at safe points.
class ListingOutput {
 public:
  explicit ListingOutput(ByteWriter& out) : buffered_(out, kCapacity) {}
  void put(std::string_view text) {
    if (failed() || text.empty()) return;
    auto put = buffered_.write_all({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (!put) status_ = std::unexpected(put.error());
  }
  // Hands everything collected so far to the writer.
  void flush() {
    // After a failure the text still in the buffer is given up; writing it would leave a gap in
    // the listing where the failed piece belongs.
    if (failed()) return;
    if (auto done = buffered_.flush(); !done) status_ = std::unexpected(done.error());
  }
  const IoResult<void>& status() const { return status_; }
  bool failed() const { return !status_.has_value(); }

 private:
  static constexpr std::size_t kCapacity = 65536;
  BufferedWriter buffered_;
  // Holds success until the first error and is not reset, so one object serves one listing.
  IoResult<void> status_;
};

struct ListTotals {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;
  std::uint64_t entries = 0;

  // A folder's size is ignored, so callers may pass whatever the record holds. The entries counter
  // grows for both kinds; when it is still zero after the loop, nothing was selected.
  void count(bool folder, std::uint64_t size) {
    if (folder) {
      ++folders;
    } else {
      ++files;
      bytes += size;
    }
    ++entries;
  }
};

// Year, month, day of a day count since 1970-01-01 (the civil-from-days
// inverse with 719,468 days between 0000-03-01 and 1970-01-01).
struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Years are counted from March, which puts the leap day last. Day 0 becomes 719468: era 4, day
// 135080 of the era, year 369 of the era, day 306 of that year, shifted month 10. That gives
// January 1, and the year is 369 + 1600 + 1 = 1970, the extra 1 because January and February
// belong to the next civil year.
CivilDate civil_from_days(std::int64_t days) {
  days += 719468;
  // Division truncates toward zero, so a negative count is moved down first; day_of_era then stays
  // within 0 to 146096 and the unsigned arithmetic below holds.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
  const std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::uint64_t shifted_month = (5 * day_of_year + 2) / 153;
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Rounds toward negative infinity. For -1 and 86400 the plain quotient is 0 with a remainder and
// differing signs, so the result is -1, the day before the epoch.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The column widths here must match the row formats in list_native and list_foreign, or the
// headings drift away from their columns.
std::string column_header(CommandCode command, bool foreign) {
  if (command == CommandCode::ListVerbose) {
    if (foreign)
      return fmt::format("{:<10} {:>14}  {:<16} {:<8}  {:<8}  Name\n", "Attr", "Size", "Date (UTC)", "CRC32", "Method");
    return fmt::format("{:<10} {:>14}  {:<16} {:<8}  Name\n", "Attr", "Size", "Date (UTC)", "CRC32");
  }
  return fmt::format("{:<10} {:>14}  {:<16}  Name\n", "Attr", "Size", "Date (UTC)");
}

std::string totals_block(const ListTotals& totals) {
  return fmt::format("{}\n{} files, {} folders, {} bytes ({})\n", rule_line(), totals.files, totals.folders,
                     totals.bytes, format_size_binary(totals.bytes));
}

// How a listing shows a stored name. The bare listing is for scripts: through
// a pipe or into a file it keeps the name's exact bytes, while on a terminal,
// like every other listing, it shows the name with its control characters
// replaced.
std::string shown_name(std::string_view name, bool bare, CommandConsole& console) {
  if (bare && !console.output_is_terminal()) return std::string(name);
  return terminal_safe_text(name);
}

CommandError write_error(const IoError& error) {
  return {CommandErrorKind::Fatal, fmt::format("Write error: {}", error.message())};
}

// Reads past one file record's data and returns the stored CRC-32 that the
// listing shows; a plain file's data is checked against it on the way.
std::expected<std::uint32_t, CommandError> read_past_data(EntryWalker& walker, const EntryRecord& record,
                                                          ListingOutput& out, CommandConsole& console) {
  // A mismatch comes back inside a successful result, so a wrong CRC is only a warning and the
  // walk goes on; an error here ends the listing.
  auto skipped = walker.skip_data_unchecked();
  if (!skipped) return std::unexpected(skipped.error());
  if (skipped->mismatched()) {
    // The warning is meant to sit between the lines around it.
    out.flush();
    console.problem(fmt::format("WARNING: CRC mismatch for '{}'\n", terminal_safe_text(record.name)));
  }
  return skipped->stored_crc;
}

CommandOutcome list_native(const JobOptions& options, CommandConsole& console) {
  auto opened = open_archive(options);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  // The blocks are decoded as the test command decodes them; filtered data
  // is only drained, never rebuilt or decoded.
  read_blocks_ahead(reader, options);
  EntryWalker walker(reader);
  const CommandCode command = options.command;
  const bool bare = command == CommandCode::ListBare;

  ListingOutput out(console.output());
  if (!bare) {
    out.put(fmt::format("Archive: {}{}{}\n", terminal_safe_text(options.archive_path),
                        reader.encrypted ? "   [encrypted]" : "",
                        reader.legal_text ? "   [legal statement accepted]" : ""));
    // Rounds up: a picture of 1 byte shows as 1 KB, one of 1,025 bytes as 2 KB.
    if (reader.cover) out.put(fmt::format("Cover:   {} KB picture\n", (reader.cover->size() + 1023) / 1024));
    out.put("\n");
    out.put(column_header(command, false));
    out.put(rule_line() + "\n");
  }

  // A failure part-way leaves the lines listed before it on the output.
  auto failed = [&out](CommandError error) {
    // If this flush fails too, its error is dropped and the caller still gets the one that stopped
    // the listing.
    out.flush();
    return std::unexpected(std::move(error));
  };
  const NameSelection selection(options.names, options.excludes);
  ListTotals totals;
  for (;;) {
    // Catches a write failure from the header or the previous entry, so a closed output does not
    // cost reading the rest of the archive.
    if (out.failed()) return std::unexpected(write_error(out.status().error()));
    auto next = walker.next();
    if (!next) return failed(next.error());
    // A null record marks the regular end; the checks in finish() are still to come.
    if (*next == nullptr) break;
    const EntryRecord& record = **next;
    std::uint32_t crc = 0;
    // This runs before the name filter on purpose: entries that are not listed must be read past
    // too, and their CRC warnings still appear.
    if (!record.is_folder) {
      auto shown = read_past_data(walker, record, out, console);
      if (!shown) return failed(shown.error());
      crc = *shown;
    }
    if (!selection.selects(record.name)) continue;
    totals.count(record.is_folder, record.size);
    const std::string name = shown_name(record.name, bare, console);
    const char* slash = record.is_folder ? "/" : "";
    const std::uint64_t size = record.is_folder ? 0 : record.size;
    const std::string attr = format_unix_mode(record.is_folder, record.mode);
    // The stored time is unsigned; read as signed, values from 2^63 up become times before 1970.
    const std::string date = format_utc_minute(static_cast<std::int64_t>(record.mtime));
    if (bare)
      out.put(fmt::format("{}{}\n", name, slash));
    else if (command == CommandCode::ListVerbose)
      out.put(fmt::format("{:<10} {:>14}  {:<16} {:08X}  {}{}\n", attr, size, date, crc, name, slash));
    else
      out.put(fmt::format("{:<10} {:>14}  {:<16}  {}{}\n", attr, size, date, name, slash));
  }
  // Has to succeed before the totals are printed, so a table that ends with totals comes from an
  // archive read to its end.
  if (auto end = walker.finish(); !end) return failed(end.error());
  if (!bare) out.put(totals_block(totals));
  // A short listing may sit entirely in the buffer until now, so the write error can first show up
  // here and is checked afterwards.
  out.flush();
  if (out.failed()) return std::unexpected(write_error(out.status().error()));
  // Excludes alone do not lead here: if they remove every entry, the listing is empty and still
  // succeeds.
  if (!options.names.empty() && totals.entries == 0)
    return command_fail(CommandErrorKind::NoMatch, "No files in the archive match the given names.");
  return 0;
}

// Works from the entry list that the foreign reader has already built. No file data is read in
// this loop, so the CRC column is the value from the entry and no mismatch warning is given.
CommandOutcome list_foreign(const JobOptions& options, CommandConsole& console) {
  auto archive = open_foreign_archive(options.archive_path);
  if (!archive) return std::unexpected(archive.error());
  const CommandCode command = options.command;
  const bool bare = command == CommandCode::ListBare;

  ListingOutput out(console.output());
  if (!bare) {
    out.put(fmt::format("Archive: {}   [{}]\n\n", terminal_safe_text(options.archive_path),
                        foreign_kind_label(archive->kind)));
    out.put(column_header(command, true));
    out.put(rule_line() + "\n");
  }
  const NameSelection selection(options.names, options.excludes);
  ListTotals totals;
  for (const ForeignEntry& entry : archive->entries) {
    if (!selection.selects(entry.name)) continue;
    totals.count(entry.is_dir, entry.size);
    const std::string name = shown_name(entry.name, bare, console);
    const char* slash = entry.is_dir ? "/" : "";
    const std::string attr = format_unix_mode(entry.is_dir, entry.mode);
    const std::string date = format_utc_minute(entry.mtime);
    if (bare) {
      out.put(fmt::format("{}{}\n", name, slash));
    } else if (command == CommandCode::ListVerbose) {
      // The dash keeps the column filled, so that scripts splitting a row on spaces do not take
      // the name for the method.
      const std::string method = entry.method_label.empty() ? "-" : terminal_safe_text(entry.method_label);
      out.put(fmt::format("{:<10} {:>14}  {:<16} {:08X}  {:<8}  {}{}\n", attr, entry.size, date, entry.crc32, method,
                          name, slash));
    } else {
      out.put(fmt::format("{:<10} {:>14}  {:<16}  {}{}\n", attr, entry.size, date, name, slash));
    }
    if (out.failed()) return std::unexpected(write_error(out.status().error()));
  }
  if (!bare) out.put(totals_block(totals));
  out.flush();
  if (out.failed()) return std::unexpected(write_error(out.status().error()));
  if (!options.names.empty() && totals.entries == 0)
    return command_fail(CommandErrorKind::NoMatch, "No files in the archive match the given names.");
  return 0;
}

}  // namespace

std::string format_unix_mode(bool folder, std::uint32_t mode) {
  std::string text(10, '-');
  if (folder) text[0] = 'd';
  static constexpr char kLetters[3] = {'r', 'w', 'x'};
  // Bit 8 goes to position 1 as r and bit 0 to position 9 as x. Mode 0644 has bits 8, 7, 5 and 2
  // set, which gives rw-r--r--. File type and setuid bits lie above bit 8 and are not looked at.
  for (int bit = 8; bit >= 0; --bit)
    if (mode & (1u << bit)) text[static_cast<std::size_t>(9 - bit)] = kLetters[(8 - bit) % 3];
  return text;
}

std::string format_utc_minute(std::int64_t seconds) {
  const std::int64_t days = floor_div(seconds, 86400);
  // The remainder takes the sign of seconds. For -1 it is -1, raised to 86399, which prints as
  // 23:59 and fits the day -1 that floor_div returns.
  std::int64_t in_day = seconds % 86400;
  if (in_day < 0) in_day += 86400;
  const CivilDate date = civil_from_days(days);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", date.year, date.month, date.day, in_day / 3600,
                     (in_day % 3600) / 60);
}

std::string rule_line() { return std::string(70, '-'); }

CommandOutcome run_list_command(const JobOptions& options, CommandConsole& console) {
  // Whatever is not recognised as foreign goes to the native path, so its opening errors are the
  // ones a user sees for an unknown file.
  if (detect_foreign_kind(options.archive_path) != ForeignKind::None) return list_foreign(options, console);
  return list_native(options, console);
}

}  // namespace quobra
