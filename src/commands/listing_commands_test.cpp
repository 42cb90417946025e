// The list, print and delete commands on archives written byte by byte, and
// delete on archives written by the add command with each engine.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "commands/add_command.h"
#include "commands/delete_command.h"
#include "commands/extract_command.h"
#include "commands/list_command.h"
#include "commands/listing_test_support.h"
#include "commands/print_command.h"
#include "commands/terminal_console.h"
#include "commands/test_command.h"
#include "foreign/foreign_extract.h"
#include "qob_archive/protected_archive_for_tests.h"
#include "split/sfx_format.h"
#include "util/file_io.h"
#include "util/owned_temporaries.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::CapturedOutput;
using testing::RawArchive;
using testing::TempDir;

// Sets only what these tests vary; the other options keep their defaults, so a test that needs
// quiet or a destination folder sets it afterwards.
JobOptions job(CommandCode command, const std::string& archive, std::vector<std::string> names = {}) {
  JobOptions options;
  options.command = command;
  options.archive_path = archive;
  options.names = std::move(names);
  return options;
}

// A fixed archive: a folder, files at pinned times (one before 1970, one a
// second before the epoch), odd permission bits and a filtered entry whose
// frames are drained without being decoded.
RawArchive fixed_archive() {
  RawArchive a;
  a.folder("docs", 0);
  a.file("docs/a.txt", 1700000000, "hello\n");
  // The mode carries file type bits above the permissions; the listing shows only the lower nine,
  // here rw for the owner.
  a.file("old.txt", -1, "x", 0100600);
  // Mode 0104751 has the setuid bit set as well, yet the expected text is plain rwxr-x--x. The
  // time is 1900-01-01 00:00 UTC.
  a.file("ancient.txt", -2208988800, "", 0104751);
  // The golden texts expect 10 bytes and DEADBEEF just as given here, with no warning, so the
  // listing must not check this entry's data against that CRC.
  a.filtered("song.wav", 86400 * 365, 10, 1, std::vector<std::uint8_t>(19, 0), {4, 3}, 0xDEADBEEF);
  a.end();
  return a;
}

// Runs a command with standard output and error captured; the checks run
// after the capture ends, so failures are reported where they can be seen.
template <class Result>
struct Captured {
  Result result;
  std::string out;
  std::string err;
};

template <class F>
auto captured(F&& command) {
  using Result = decltype(command());
  // The optional lets the command's result be built inside the inner scope and outlive it, without
  // asking that its type be default constructible.
  std::optional<Result> result;
  std::string out, err;
  {
    CapturedOutput capture;
    result.emplace(command());
    // Both texts are fetched while the capture object still exists; its scope ends right after,
    // before a caller makes its first check.
    out = capture.out();
    err = capture.err();
  }
  return Captured<Result>{std::move(*result), std::move(out), std::move(err)};
}

struct Golden {
  CommandCode command;
  const char* text;
};

// Compares whole outputs, so a change to column widths, spacing or the totals line fails here. The
// 17 bytes are 6 + 1 + 0 + 10 from the four files; the folder adds nothing.
TEST(ListCommand, GoldenOutputsOfTheThreeForms) {
  TempDir dir;
  const std::string path = dir / "fixed.qob";
  fixed_archive().save(path);
  // The path changes with each temporary folder, so this part is put together at run time and the
  // fixed text starts at the column headings.
  const std::string header = "Archive: " + path + "\n\n";
  const Golden cases[] = {
      {CommandCode::List,
       "Attr                 Size  Date (UTC)        Name\n"
       "----------------------------------------------------------------------\n"
       "drwxr-xr-x              0  1970-01-01 00:00  docs/\n"
       "-rw-r--r--              6  2023-11-14 22:13  docs/a.txt\n"
       "-rw-------              1  1969-12-31 23:59  old.txt\n"
       "-rwxr-x--x              0  1900-01-01 00:00  ancient.txt\n"
       "-rw-r--r--             10  1971-01-01 00:00  song.wav\n"
       "----------------------------------------------------------------------\n"
       "4 files, 1 folders, 17 bytes (17 B)\n"},
      {CommandCode::ListVerbose,
       "Attr                 Size  Date (UTC)       CRC32     Name\n"
       "----------------------------------------------------------------------\n"
       "drwxr-xr-x              0  1970-01-01 00:00 00000000  docs/\n"
       "-rw-r--r--              6  2023-11-14 22:13 363A3020  docs/a.txt\n"
       "-rw-------              1  1969-12-31 23:59 8CDC1683  old.txt\n"
       "-rwxr-x--x              0  1900-01-01 00:00 00000000  ancient.txt\n"
       "-rw-r--r--             10  1971-01-01 00:00 DEADBEEF  song.wav\n"
       "----------------------------------------------------------------------\n"
       "4 files, 1 folders, 17 bytes (17 B)\n"},
  };
  for (const Golden& c : cases) {
    auto run = captured([&] { return run_list_command(job(c.command, path)); });
    ASSERT_TRUE(run.result.has_value()) << run.result.error().message;
    EXPECT_EQ(*run.result, 0);
    EXPECT_EQ(run.out, header + c.text);
    // Empty problem output also proves that no CRC warning was raised for the filtered entry.
    EXPECT_EQ(run.err, "");
  }
  // The bare form has neither heading nor totals, which leaves one line per entry; folders are
  // marked by the slash alone.
  auto bare = captured([&] { return run_list_command(job(CommandCode::ListBare, path)); });
  ASSERT_TRUE(bare.result.has_value());
  EXPECT_EQ(bare.out, "docs/\ndocs/a.txt\nold.txt\nancient.txt\nsong.wav\n");
}

// The damaged file is excluded by its name, yet its warning must still appear, because the archive
// is read in full whatever is selected. The status stays 0 and the totals count only the 3 bytes
// of keep.txt.
TEST(ListCommand, SelectionCountsOnlyListedEntriesAndStillChecksTheOthers) {
  TempDir dir;
  const std::string path = dir / "sel.qob";
  RawArchive a;
  a.file("keep.txt", 0, "abc");
  // Its data does not agree with its stored CRC, which is what sets off the warning expected
  // below.
  a.damaged_file("skip.log", 0, "bad data");
  a.end();
  a.save(path);
  JobOptions options = job(CommandCode::List, path);
  options.excludes = {"*.log"};
  auto run = captured([&] { return run_list_command(options); });
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message;
  EXPECT_EQ(*run.result, 0);
  EXPECT_NE(run.out.find("keep.txt"), std::string::npos);
  EXPECT_EQ(run.out.find("skip.log"), std::string::npos);
  EXPECT_NE(run.out.find("1 files, 0 folders, 3 bytes (3 B)\n"), std::string::npos);
  EXPECT_EQ(run.err, "WARNING: CRC mismatch for 'skip.log'\n");

  // Names that match nothing turn an otherwise good listing into NoMatch. Only the result is kept
  // here; what this run printed is not looked at.
  auto none = captured([&] { return run_list_command(job(CommandCode::ListBare, path, {"nothing*"})); }).result;
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().kind, CommandErrorKind::NoMatch);
  EXPECT_EQ(none.error().message, "No files in the archive match the given names.");
}

// A shell-expanded folder hands the commands thousands of names: each is
// read once, so listing, extracting and deleting with 10,000 of them over
// 100,000 entries ends as soon as one name does (matching every name
// against every entry one by one took hours here).
TEST(ListCommand, TenThousandNamesOverAHundredThousandEntries) {
  TempDir dir;
  const std::string path = dir / "many.qob";
  // No folder records are written, so the archive holds exactly 100,000 entries and each line of a
  // bare listing stands for one file.
  RawArchive a;
  for (int folder = 0; folder < 100; ++folder)
    for (int file = 0; file < 1000; ++file) a.file(fmt::format("d{:02}/f{:03}.txt", folder, file), 0, "");
  a.end();
  a.save(path);
  std::vector<std::string> names;
  for (int file = 0; file < 1000; file += 2) names.push_back(fmt::format("d00/f{:03}.txt", file));  // 500 files
  // Written in capitals while the entries start with d01, so this one name also shows that
  // matching ignores case and that a folder's name covers what is inside it.
  names.push_back("D01");                                                                            // 1,000 inside
  // Absent names fill the list up to 10,000. They cause no error as long as other names match
  // something.
  for (int i = 0; i < 9499; ++i) names.push_back(fmt::format("absent/n{}", i));
  ASSERT_EQ(names.size(), 10000u);

  auto listed = captured([&] { return run_list_command(job(CommandCode::ListBare, path, names)); });
  ASSERT_TRUE(listed.result.has_value()) << listed.result.error().message;
  // 500 files by their own name plus 1,000 through the folder make 1,500 lines.
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 1500);

  JobOptions extract = job(CommandCode::ExtractWithPaths, path, names);
  extract.destination_dir = dir / "out";
  extract.quiet = true;
  auto extracted = captured([&] { return extract_archive(extract); });
  ASSERT_TRUE(extracted.result.has_value()) << extracted.result.error().message;
  // f998 has an even number and was named, f999 is odd and was not; d01/f999 comes along through
  // its folder. Together they show that extraction selects as the listing does.
  EXPECT_TRUE(std::filesystem::exists(dir / "out/d00/f998.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out/d00/f999.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/d01/f999.txt"));

  // Deletes from the same archive, so this step has to come after the listing and the extraction
  // that need all its entries.
  JobOptions deletion = job(CommandCode::Delete, path, names);
  deletion.quiet = true;
  auto deleted = captured([&] { return run_delete_command(deletion); });
  ASSERT_TRUE(deleted.result.has_value()) << deleted.result.error().message;
  auto rest = captured([&] { return run_list_command(job(CommandCode::ListBare, path)); });
  // The 98,500 lines left show that deletion removed the same 1,500 entries that the listing
  // selected.
  EXPECT_EQ(std::count(rest.out.begin(), rest.out.end(), '\n'), 100000 - 1500);
}

// Lines are printed as entries are read: a listing that fails part-way
// leaves the header and the lines before the failure.
TEST(ListCommand, AFailurePartWayKeepsTheLinesBeforeIt) {
  // Runs both the table and the bare form on a truncated archive: each must return the error and
  // still have printed the first entry.
  TempDir dir;
  const std::string path = dir / "cut.qob";
  RawArchive a;
  a.file("first.txt", 0, "first");
  a.file("second.txt", 0, std::string(1000, 's'));
  a.end();
  // second.txt alone has 1,000 data bytes, so taking 600 bytes off the end removes the end record
  // and part of that file's data while first.txt stays whole.
  const std::vector<std::uint8_t> cut(a.bytes().begin(), a.bytes().end() - 600);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(cut.data()),
                                              static_cast<std::streamsize>(cut.size()));
  for (CommandCode command : {CommandCode::List, CommandCode::ListBare}) {
    auto run = captured([&] { return run_list_command(job(command, path)); });
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error().message, "Unexpected end of archive (file truncated?).");
    EXPECT_NE(run.out.find("first.txt\n"), std::string::npos) << run.out;
    // A file's line is printed only after its data has been read past, so the entry that was cut
    // must not show up at all.
    EXPECT_EQ(run.out.find("second.txt"), std::string::npos) << run.out;
    // One check serves both forms: the table must start with its heading, the bare listing must
    // not.
    EXPECT_EQ(run.out.starts_with("Archive: "), command == CommandCode::List) << run.out;
  }
}

// Without names an empty archive is a success and not NoMatch. The two rule lines stand directly
// one after the other because no row comes between them.
TEST(ListCommand, EmptyArchiveShowsZeroTotals) {
  TempDir dir;
  const std::string path = dir / "empty.qob";
  RawArchive a;
  a.end();
  a.save(path);
  auto run = captured([&] { return run_list_command(job(CommandCode::List, path)); });
  ASSERT_TRUE(run.result.has_value());
  EXPECT_EQ(run.out, "Archive: " + path +
                               "\n\nAttr                 Size  Date (UTC)        Name\n" + rule_line() + "\n" +
                               rule_line() + "\n0 files, 0 folders, 0 bytes (0 B)\n");
}

// Checks the two formatting functions directly, with values that would be awkward to reach through
// an archive.
TEST(ListCommand, ModeAndDateColumns) {
  struct ModeCase {
    bool folder;
    std::uint32_t mode;
    const char* text;
  };
  // The folder flag alone decides the first letter: 040777 carries the directory type bit but is
  // passed as a file and shows a dash. In the last case the setuid bit of 04755 leaves no trace.
  for (const ModeCase& c : {ModeCase{false, 0100644, "-rw-r--r--"}, ModeCase{true, 0755, "drwxr-xr-x"},
                            ModeCase{false, 040777, "-rwxrwxrwx"}, ModeCase{true, 0, "d---------"},
                            ModeCase{false, 04755, "-rwxr-xr-x"}})
    EXPECT_EQ(format_unix_mode(c.folder, c.mode), c.text) << c.mode;
  struct DateCase {
    std::int64_t seconds;
    const char* text;
  };
  // Second -86401 lies on day -2, since the division rounds down, and 86399 seconds into it, hence
  // 23:59 on December 30. 951782400 is the leap day of 2000, a century year that has one because
  // it divides by 400. The last two cases mark the ends of the four-digit years.
  for (const DateCase& c : {DateCase{0, "1970-01-01 00:00"}, DateCase{-1, "1969-12-31 23:59"},
                            DateCase{-86401, "1969-12-30 23:59"}, DateCase{951782400, "2000-02-29 00:00"},
                            DateCase{-62135596800, "0001-01-01 00:00"}, DateCase{253402300799, "9999-12-31 23:59"}})
    EXPECT_EQ(format_utc_minute(c.seconds), c.text) << c.seconds;
  // The extremes of a stored u64 time read as signed stay well defined.
  EXPECT_EQ(format_utc_minute(INT64_MIN), "-292277022657-01-27 08:29");
  // The width of four in the date format is a minimum, so a twelve-digit year is printed in full.
  EXPECT_EQ(format_utc_minute(INT64_MAX), "292277026596-12-04 15:30");
}

// Covers what print writes and when it stops: contents follow each other with nothing added
// between them, and a damaged entry ends the run even when it was not asked for.
TEST(PrintCommand, SelectedFilesBackToBackAndTheErrors) {
  TempDir dir;
  const std::string path = dir / "p.qob";
  RawArchive a;
  a.folder("d", 0);
  a.file("d/one.txt", 0, "first ");
  a.file("two.txt", 0, "second");
  a.file("three.txt", 0, "third");
  a.end();
  a.save(path);
  {
    // The star also spans the slash, so *one* finds d/one.txt. two.txt lies between the two
    // matches and must leave nothing in the output.
    auto run = captured([&] { return run_print_command(job(CommandCode::Print, path, {"*one*", "three.txt"})); });
    ASSERT_TRUE(run.result.has_value()) << run.result.error().message;
    EXPECT_EQ(*run.result, 0);
    EXPECT_EQ(run.out, "first third");
  }
  {
    // Naming the folder prints the file inside it; the folder entry itself has no contents to
    // print.
    auto run = captured([&] { return run_print_command(job(CommandCode::Print, path, {"d"})); });
    ASSERT_TRUE(run.result.has_value());
    EXPECT_EQ(run.out, "first ");
  }
  RawArchive damaged;
  damaged.file("one.txt", 0, "first ");
  damaged.damaged_file("bad.txt", 0, "broken");
  damaged.file("after.txt", 0, "never");
  damaged.end();
  damaged.save(dir / "bad.qob");
  struct DamageCase {
    std::vector<std::string> names;
    const char* out;
    const char* message;
  };
  // With no names, the damaged bytes are already out when the mismatch is found, hence "first
  // broken". When bad.txt is only passed over, its bytes stay hidden, but the run still stops
  // before after.txt. The wording differs by case: "the archive is damaged" for a printed entry,
  // "archive is damaged" for a skipped one.
  for (const DamageCase& c :
       {DamageCase{{}, "first broken", "CRC mismatch in 'bad.txt': the archive is damaged."},
        DamageCase{{"one.txt", "after.txt"}, "first ", "CRC mismatch in 'bad.txt': archive is damaged."}}) {
    auto run = captured([&] { return run_print_command(job(CommandCode::Print, dir / "bad.qob", c.names)); });
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error().kind, CommandErrorKind::Damaged);
    EXPECT_EQ(run.result.error().message, c.message);
    EXPECT_EQ(run.out, c.out);
  }
  RawArchive folders;
  folders.folder("only", 0);
  folders.end();
  folders.save(dir / "folders.qob");
  // Print needs at least one file. An archive with only a folder gives NoMatch even when no names
  // were given, unlike the listing, which succeeds without names.
  for (const auto& names : {std::vector<std::string>{}, std::vector<std::string>{"missing"}}) {
    auto run = captured([&] { return run_print_command(job(CommandCode::Print, dir / "folders.qob", names)); });
    ASSERT_FALSE(run.result.has_value());
    EXPECT_EQ(run.result.error().kind, CommandErrorKind::NoMatch);
    EXPECT_EQ(run.result.error().message, "No files in the archive match the given names.");
    EXPECT_EQ(run.out, "");
  }
}

// Checks three things at once: each file gets its line, quiet hides only the good lines, and the
// entry count in the end record is compared with what was read.
TEST(TestCommand, ReportsEveryFileAndEndsWithTheCountsCheck) {
  TempDir dir;
  RawArchive ten;
  ten.folder("f", 0);
  for (int i = 0; i < 10; ++i) {
    const std::string name = "f/" + std::to_string(i);
    // Two failures with good files after each show that the test command carries on past a
    // mismatch.
    if (i == 3 || i == 7)
      ten.damaged_file(name, 0, "data " + name);
    else
      ten.file(name, 0, "data " + name);
  }
  // Copied before the end record is added, so both archives share the same eleven entries and
  // differ only in the count they claim.
  RawArchive miscounted = ten;
  ten.end();
  ten.save(dir / "ten.qob");
  miscounted.end_claiming(99);
  miscounted.save(dir / "miscounted.qob");
  RawArchive clean;
  clean.folder("f", 0);
  clean.file("f/a", 0, "a");
  // The archive has two entries, the folder and one file, but claims five; all its data is intact,
  // so only the count can fail.
  clean.end_claiming(5);
  clean.save(dir / "short-count.qob");
  RawArchive empty;
  empty.end();
  empty.save(dir / "empty.qob");

  // The expected lines are split by stream: good files go to standard output, failures to standard
  // error.
  std::string eight_ok, two_failed;
  for (int i = 0; i < 10; ++i) {
    const std::string line = "Testing   f/" + std::to_string(i);
    if (i == 3 || i == 7)
      two_failed += line + "   FAILED (CRC mismatch)\n";
    else
      eight_ok += line + "   OK\n";
  }
  struct Case {
    std::string archive;
    bool quiet;
    std::vector<std::string> names;
    // No value means that the command must succeed with status 0; otherwise this is the exact
    // message of a Damaged error.
    std::optional<std::string> error;
    std::string out, err;
  };
  // The second case names f/1 and still expects all ten files, so names do not narrow a test. In
  // the last case both faults are present and the count mismatch is the one reported, though the
  // CRC failures have been printed by then.
  const Case cases[] = {
      {"empty.qob", false, {}, std::nullopt, "\nAll OK (0 entries)\n", ""},
      {"ten.qob", false, {"f/1"}, "2 file(s) failed the CRC check.", eight_ok, two_failed},
      {"ten.qob", true, {}, "2 file(s) failed the CRC check.", "", two_failed},
      {"short-count.qob", false, {}, "Entry count mismatch: the archive is damaged.", "Testing   f/a   OK\n", ""},
      {"short-count.qob", true, {}, "Entry count mismatch: the archive is damaged.", "", ""},
      {"miscounted.qob", true, {}, "Entry count mismatch: the archive is damaged.", "", two_failed},
  };
  for (const Case& c : cases) {
    JobOptions options = job(CommandCode::Test, dir / c.archive, c.names);
    options.quiet = c.quiet;
    auto run = captured([&] { return run_test_command(options); });
    if (c.error) {
      ASSERT_FALSE(run.result.has_value()) << c.archive;
      EXPECT_EQ(run.result.error().kind, CommandErrorKind::Damaged);
      EXPECT_EQ(run.result.error().message, *c.error);
    } else {
      ASSERT_TRUE(run.result.has_value()) << run.result.error().message;
      EXPECT_EQ(*run.result, 0);
    }
    EXPECT_EQ(run.out, c.out) << c.archive;
    EXPECT_EQ(run.err, c.err) << c.archive;
  }
}

// --- delete -------------------------------------------------------------

std::string make_tree(const TempDir& dir) {
  // docsx begins with the same letters as docs, so a deletion that compared bare prefixes would
  // take too much. The 100,000 bytes of b.txt make the stored archive larger than the biggest
  // write budget used further down.
  const std::string src = dir / "src";
  ::mkdir(src.c_str(), 0755);
  ::mkdir((src + "/docs").c_str(), 0755);
  ::mkdir((src + "/docsx").c_str(), 0755);
  testing::write_file(src + "/docs/a.txt", std::string("alpha\n"));
  testing::write_file(src + "/docs/b.txt", std::string(100000, 'b'));
  testing::write_file(src + "/docsx/c.txt", std::string("gamma\n"));
  testing::write_file(src + "/top.txt", std::string("top level\n"));
  return src;
}

std::string add_archive(const TempDir& dir, const std::string& name, LevelMode mode, std::int32_t level = 3) {
  const std::string src = make_tree(dir);
  // The names are relative so that the archive stores docs/a.txt and not a path into the temporary
  // folder; this is why the current folder is changed below.
  JobOptions options = job(CommandCode::Add, dir / name, {"docs", "docsx", "top.txt"});
  options.level_mode = mode;
  options.zstd_level = level;
  options.quiet = true;
  options.overwrite_mode = OverwriteMode::Overwrite;
  // The current folder belongs to the whole process. It is put back before the result is checked,
  // so that later tests start from where they expect to be.
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(src);
  auto made = captured([&] { return create_archive(options); }).result;
  std::filesystem::current_path(here);
  // An EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
  return dir / name;
}

// Returns the text even when the listing failed, after recording the failure; an empty string is
// also the right answer for an archive without entries.
std::string bare_listing(const std::string& path) {
  auto run = captured([&] { return run_list_command(job(CommandCode::ListBare, path)); });
  EXPECT_TRUE(run.result.has_value()) << (run.result ? "" : run.result.error().message);
  return run.out;
}

// The same lines in byte order: maximum mode plans its own entry order.
std::string sorted_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each piece keeps its newline, so the joined result compares directly with a literal; text
  // after the last newline would be dropped.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end + 1 - start));
  std::sort(lines.begin(), lines.end());
  std::string joined;
  for (const auto& line : lines) joined += line;
  return joined;
}

// Returns the number of deleted entries or the error. Nothing is captured here, so tests that
// check printed text call the command themselves.
std::expected<std::uint64_t, CommandError> quiet_delete(const std::string& path, std::vector<std::string> names) {
  JobOptions options = job(CommandCode::Delete, path, std::move(names));
  options.quiet = true;
  return run_delete_command(options);
}

// Goes through the full cycle for each way of compressing: add, delete a folder, list, extract and
// compare with the source files.
TEST(DeleteCommand, EveryEngineKeepsTheRestReadable) {
  struct EngineCase {
    LevelMode mode;
    std::int32_t level;
  };
  for (const EngineCase& c : {EngineCase{LevelMode::Store, 0}, EngineCase{LevelMode::Zstd, 3},
                              EngineCase{LevelMode::Maximum, 0}}) {
    TempDir dir;
    const std::string path = add_archive(dir, "a.qob", c.mode, c.level);
    ASSERT_EQ(sorted_lines(bare_listing(path)), "docs/\ndocs/a.txt\ndocs/b.txt\ndocsx/\ndocsx/c.txt\ntop.txt\n");
    auto deleted = quiet_delete(path, {"docs"});
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_EQ(*deleted, 3u);  // the folder and both files inside it, never docsx
    EXPECT_EQ(bare_listing(path), "docsx/\ndocsx/c.txt\ntop.txt\n");
    // The rewrite goes through a file named after the archive plus this process's tag; once the
    // deletion has succeeded, it must be gone.
    EXPECT_FALSE(testing::exists(path + own_temporary_tag()));

    JobOptions extract = job(CommandCode::ExtractWithPaths, path);
    extract.destination_dir = dir / "out";
    extract.quiet = true;
    auto extracted = captured([&] { return extract_archive(extract); }).result;
    ASSERT_TRUE(extracted.has_value()) << extracted.error().message;
    // Comparing with the source files shows that the kept data survived the rewrite, which a
    // listing of names alone would not.
    EXPECT_EQ(testing::read_file(dir / "out/docsx/c.txt"), testing::read_file(dir / "src/docsx/c.txt"));
    EXPECT_EQ(testing::read_file(dir / "out/top.txt"), testing::read_file(dir / "src/top.txt"));
    EXPECT_FALSE(testing::exists(dir / "out/docs"));
  }
}

// An archive may become empty but must stay one that can be opened. The six entries are the two
// folders and the four files from make_tree.
TEST(DeleteCommand, DeletingEverythingLeavesAValidEmptyArchive) {
  for (LevelMode mode : {LevelMode::Store, LevelMode::Zstd, LevelMode::Maximum}) {
    TempDir dir;
    const std::string path = add_archive(dir, "all.qob", mode);
    // Quiet is left off because the progress lines and the closing summary are part of what is
    // checked.
    JobOptions options = job(CommandCode::Delete, path, {"*"});
    auto run = captured([&] { return run_delete_command(options); });
    const auto& deleted = run.result;
    ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
    EXPECT_EQ(*deleted, 6u);
    const std::string& out = run.out;
    EXPECT_NE(out.find("Deleting  docs/\n"), std::string::npos);
    EXPECT_NE(out.find("Deleting  docs/a.txt\n"), std::string::npos);
    EXPECT_NE(out.find("\nDone. 6 entries deleted, 0 kept, archive is now "), std::string::npos);
    EXPECT_EQ(bare_listing(path), "");
    if (mode == LevelMode::Maximum) {
      // The end record alone, in a final LZMA2 block: 1 MiB dictionary, lc 3, lp 0, pb 2.
      const auto bytes = testing::read_file(path);
      // Stops the test before the iterators below could run past the end of a file that is too
      // short.
      ASSERT_GT(bytes.size(), 20u);
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 20),
                (std::vector<std::uint8_t>{2, 0x00, 0x00, 0x10, 0x00, 3, 0, 2}));
    }
  }
}

// Both refusals must leave the content, the modification time and the folder around the archive
// unchanged.
TEST(DeleteCommand, RefusalsLeaveTheArchiveAsItWas) {
  TempDir dir;
  const std::string path = add_archive(dir, "keep.qob", LevelMode::Zstd);
  const auto before = testing::read_file(path);
  struct stat st_before {};
  ::stat(path.c_str(), &st_before);

  auto nothing = quiet_delete(path, {"nomatch*"});
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error().kind, CommandErrorKind::NoMatch);
  EXPECT_EQ(nothing.error().message, "No entries in the archive match the given names; nothing was deleted.");

  // A missing name list is a usage error and must not be read as a request to delete everything.
  auto no_names = quiet_delete(path, {});
  ASSERT_FALSE(no_names.has_value());
  EXPECT_EQ(no_names.error().kind, CommandErrorKind::Usage);
  EXPECT_EQ(no_names.error().message, "Name the files or folders to delete, e.g.  quobra d archive.qob old*.log");

  struct stat st_after {};
  ::stat(path.c_str(), &st_after);
  EXPECT_EQ(testing::read_file(path), before);
  // Equal bytes alone would also be found after a rewrite with the same content; the unchanged
  // time down to the nanosecond shows that the file was not written again.
  EXPECT_EQ(st_after.st_mtim.tv_sec, st_before.st_mtim.tv_sec);
  EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
  // Only the archive and its source tree remain, so no temporary file is left behind.
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"keep.qob", "src"}));
}

// A mismatch stops the deletion whether the damaged entry would be kept or removed. The two
// messages tell these cases apart: the longer one belongs to an entry that was to be copied over.
TEST(DeleteCommand, DamagedEntriesStopItBeforeAnythingChanges) {
  TempDir dir;
  const std::string path = dir / "dmg.qob";
  RawArchive a;
  a.file("good.txt", 0, "fine");
  a.damaged_file("bad.txt", 0, "broken");
  a.file("other.txt", 0, "more");
  a.end();
  a.save(path);
  struct Case {
    std::vector<std::string> names;
    const char* message;
  };
  for (const Case& c : {Case{{"other.txt"}, "CRC mismatch in 'bad.txt': the archive is damaged. Nothing was deleted."},
                        Case{{"bad.txt"}, "CRC mismatch in 'bad.txt': archive is damaged."}}) {
    auto result = quiet_delete(path, c.names);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, CommandErrorKind::Damaged);
    EXPECT_EQ(result.error().message, c.message);
    // The builder still holds the bytes it saved, which makes it the reference for an unchanged
    // file.
    EXPECT_EQ(testing::read_file(path), a.bytes());
    EXPECT_FALSE(testing::exists(path + own_temporary_tag()));
  }
}

// The expected archive is built from scratch with the same arguments but without drop.txt. Byte
// equality then means that the filtered entry went through unchanged, without being decoded and
// filtered again.
TEST(DeleteCommand, FilteredEntriesAreCopiedAsStored) {
  TempDir dir;
  const std::string path = dir / "f.qob";
  RawArchive a;
  a.file("drop.txt", 0, "gone");
  a.filtered("song.wav", 5, 7, 1, std::vector<std::uint8_t>(19, 7), {3, 0x10000, 1}, 0x01020304, 0x33);
  a.end();
  a.save(path);
  ASSERT_TRUE(quiet_delete(path, {"drop.txt"}).has_value());
  RawArchive expected;
  expected.filtered("song.wav", 5, 7, 1, std::vector<std::uint8_t>(19, 7), {3, 0x10000, 1}, 0x01020304, 0x33);
  expected.end();
  EXPECT_EQ(testing::read_file(path), expected.bytes());
}

// Uses the overload that takes a selection in place of the names in the options, which stay empty
// here without causing a usage error.
TEST(DeleteCommand, ExtractorSelectionDeletesNamesAndFolderContents) {
  TempDir dir;
  const std::string path = add_archive(dir, "sel.qob", LevelMode::Store);
  EntrySelection selection;
  // With its trailing slashes, docs// reaches the two files inside but is not equal to the
  // folder's own name, so the docs entry stays in the listing.
  selection.names = {"docs//", "top.txt"};
  JobOptions options = job(CommandCode::Delete, path);
  options.quiet = true;
  auto deleted = run_delete_command(options, selection);
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
  EXPECT_EQ(*deleted, 3u);  // docs/a.txt, docs/b.txt and top.txt; "docs//" itself is no stored name
  EXPECT_EQ(bare_listing(path), "docs/\ndocsx/\ndocsx/c.txt\n");
  // An empty selection matches nothing and gives NoMatch, whereas an empty name list in the
  // options is a usage error.
  auto empty = run_delete_command(options, EntrySelection{});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().kind, CommandErrorKind::NoMatch);
}

// Patches the dictionary size in the first block header to a value larger than the writer uses,
// then checks that a rewrite brings it back down.
TEST(DeleteCommand, OversizedDictionaryFromElsewhereIsRewrittenWithOurLargest) {
  TempDir dir;
  const std::string path = add_archive(dir, "dict.qob", LevelMode::Maximum);
  auto bytes = testing::read_file(path);
  // The first block header follows the 12-byte archive header: 0x02, then
  // the dictionary. A decoder with a larger dictionary reads the same data.
  ASSERT_EQ(bytes[12], 2);
  // The bytes are little-endian: 0x60000000 is 1,610,612,736. The size written after the deletion,
  // 0x08000000, is 134,217,728.
  const std::uint8_t huge[4] = {0x00, 0x00, 0x00, 0x60};  // 1.5 GiB, the reader's limit
  std::copy(huge, huge + 4, bytes.begin() + 13);
  testing::write_file(path, bytes);
  // Shows that the patched archive can still be read, so a failure further down comes from the
  // rewrite and not from the patch.
  ASSERT_EQ(sorted_lines(bare_listing(path)), "docs/\ndocs/a.txt\ndocs/b.txt\ndocsx/\ndocsx/c.txt\ntop.txt\n");

  auto deleted = quiet_delete(path, {"top.txt"});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
  const auto rewritten = testing::read_file(path);
  ASSERT_EQ(rewritten[12], 2);
  EXPECT_EQ(std::vector<std::uint8_t>(rewritten.begin() + 13, rewritten.begin() + 17),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x08}));  // 128 MiB
  EXPECT_EQ(sorted_lines(bare_listing(path)), "docs/\ndocs/a.txt\ndocs/b.txt\ndocsx/\ndocsx/c.txt\n");
}

// Deletes from a protected archive and checks the new header byte by byte, then that the password
// and the legal statement are still in force.
TEST(DeleteCommand, EncryptedArchiveStaysEncryptedWithFreshSaltAndNonce) {
  TempDir dir;
  const std::string path = dir / "e.qob";
  testing::write_protected_archive(path,
                                   {{"keep.txt", testing::text_bytes("kept words")},
                                    {"secret-drop.bin", testing::random_bytes(70000, 3)}},
                                   "open sesame", std::string("Terms of use."));
  const auto before = testing::read_file(path);
  // One helper builds the options for all commands here, so they differ only in command, password
  // and names.
  auto with_password = [&](CommandCode command, std::string_view password, std::vector<std::string> names = {}) {
    JobOptions o = testing::options_for(path, password);
    o.accept_legal = true;
    o.command = command;
    o.names = std::move(names);
    return o;
  };
  const JobOptions options = with_password(CommandCode::Delete, "open sesame", {"secret-drop.bin"});
  auto deleted = captured([&] { return run_delete_command(options); }).result;
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message;

  const auto after = testing::read_file(path);
  // The header checks below index up to byte 58 and rely on this size.
  ASSERT_GT(after.size(), testing::kEncryptedHeaderSize);
  // Both flags have to survive the rewrite; no others may be set.
  EXPECT_EQ(after[9], kFlagEncrypted | kFlagLegal);
  // 65,536 KiB, 3 passes, 4 lanes, little-endian; then salt and nonce prefix, both new.
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 12, after.begin() + 24),
            (std::vector<std::uint8_t>{0, 0, 1, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
  // Sixteen salt bytes start at offset 24 and nineteen bytes of nonce prefix at offset 40. Keeping
  // both under the same password would encrypt different content with the same key and nonces.
  EXPECT_NE(std::vector<std::uint8_t>(after.begin() + 24, after.begin() + 40),
            std::vector<std::uint8_t>(before.begin() + 24, before.begin() + 40));
  EXPECT_NE(std::vector<std::uint8_t>(after.begin() + 40, after.begin() + 59),
            std::vector<std::uint8_t>(before.begin() + 40, before.begin() + 59));
  // The entry name must not be readable in the file, so names are encrypted along with the data.
  EXPECT_FALSE(testing::contains(after, "keep.txt"));

  const JobOptions list = with_password(CommandCode::List, "open sesame");
  auto run = captured([&] { return run_list_command(list); });
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message;
  // Only the first line is compared in full, because it carries the marks for encryption and for
  // the legal statement.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Archive: " + path + "   [encrypted]   [legal statement accepted]");
  EXPECT_NE(run.out.find("  keep.txt\n"), std::string::npos);
  EXPECT_EQ(run.out.find("secret-drop"), std::string::npos);
  const JobOptions wrong = with_password(CommandCode::ListBare, "wrong");
  auto refused = captured([&] { return run_list_command(wrong); }).result;
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, CommandErrorKind::Password);
  // No names are given, so everything that is left is printed; exactly the words of keep.txt prove
  // that the other file is gone.
  const JobOptions print = with_password(CommandCode::Print, "open sesame");
  auto printed = captured([&] { return run_print_command(print); });
  ASSERT_TRUE(printed.result.has_value()) << printed.result.error().message;
  EXPECT_EQ(printed.out, "kept words");
}

// Builds the file from three parts, program, archive and trailer. The trailer records where the
// archive lies and how long it is, so it has to change when the archive shrinks.
TEST(DeleteCommand, SelfExtractingFileKeepsItsProgramPart) {
  TempDir dir;
  const std::string path = dir / "x.run";
  const std::vector<std::uint8_t> program(5000, 0x7F);
  RawArchive a;
  a.folder("d", 0);
  a.file("d/keep.txt", 0, "stays");
  a.file("gone.txt", 0, "goes");
  a.end();
  std::vector<std::uint8_t> file = program;
  file.insert(file.end(), a.bytes().begin(), a.bytes().end());
  const auto trailer = encode_sfx_trailer(program.size(), a.bytes().size());
  file.insert(file.end(), trailer.begin(), trailer.end());
  testing::write_file(path, file);

  auto deleted = quiet_delete(path, {"gone.txt"});
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
  const auto after = testing::read_file(path);
  ASSERT_GT(after.size(), program.size());
  // The program bytes in front must come through exactly, or the file could no longer run.
  EXPECT_TRUE(std::equal(program.begin(), program.end(), after.begin()));
  const auto where = probe_sfx_trailer(path);
  ASSERT_TRUE(where.has_value());
  // The archive still starts at byte 5000, right after the program.
  EXPECT_EQ(where->archive_offset, program.size());
  // Offset, archive length and trailer size add up to the file size, so no remains of the longer
  // old archive lie in between or behind.
  EXPECT_EQ(where->archive_offset + where->archive_length + kSfxTrailerSize, after.size());

  JobOptions test = job(CommandCode::Test, path);
  auto tested = captured([&] { return run_test_command(test); });
  ASSERT_TRUE(tested.result.has_value()) << tested.result.error().message;
  // Two entries are counted but only one line is printed, because the folder has no data to test.
  EXPECT_EQ(tested.out, "Testing   d/keep.txt   OK\n\nAll OK (2 entries)\n");
  JobOptions extract = job(CommandCode::ExtractWithPaths, path);
  extract.destination_dir = dir / "out";
  extract.quiet = true;
  auto extracted = captured([&] { return extract_archive(extract); }).result;
  ASSERT_TRUE(extracted.has_value()) << extracted.error().message;
  EXPECT_EQ(testing::list_folder(dir / "out"), (std::vector<std::string>{"d"}));
  EXPECT_EQ(testing::read_file(dir / "out/d/keep.txt"), (std::vector<std::uint8_t>{'s', 't', 'a', 'y', 's'}));
}

// Fails every file write once `budget` bytes have gone through.
std::size_t g_write_budget = 0;
// Refuses a write that is larger than what is left as a whole, with no partial write. With a
// budget of 20, a write of 12 bytes passes and leaves 8, and one of 9 then fails. A refused write
// does not use up the budget, so a smaller one after it could still go through.
ssize_t failing_write(int fd, const void* data, std::size_t size) {
  if (size > g_write_budget) {
    // Reports the failure as the system call does on a full disk, with -1 and errno, so the caller
    // takes its normal error path.
    errno = ENOSPC;
    return -1;
  }
  g_write_budget -= size;
  return ::write(fd, data, size);
}

// Breaks the rewrite by failed writes and by cancelling, and expects the old archive byte for byte
// each time.
TEST(DeleteCommand, InterruptedRewriteLeavesTheOriginal) {
  TempDir dir;
  const std::string path = add_archive(dir, "big.qob", LevelMode::Store);
  const auto before = testing::read_file(path);
  // The budgets stop the rewrite at its first byte, near its start and well inside the data. Each
  // is too small, since the kept b.txt alone needs 100,000 stored bytes.
  for (std::size_t budget : {std::size_t{0}, std::size_t{20}, std::size_t{70000}}) {
    g_write_budget = budget;
    set_file_write_hook(failing_write);
    auto result = quiet_delete(path, {"top.txt"});
    // The hook is removed before the first ASSERT, which may leave the test early; otherwise later
    // tests would write through it.
    set_file_write_hook(nullptr);
    ASSERT_FALSE(result.has_value()) << budget;
    EXPECT_EQ(testing::read_file(path), before);
    EXPECT_FALSE(testing::exists(path + own_temporary_tag()));
  }
  // The flag is shared by the whole process and is cleared right after the call for the same
  // reason.
  CANCEL_REQUESTED = true;
  auto cancelled = quiet_delete(path, {"top.txt"});
  CANCEL_REQUESTED = false;
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error().message, "Cancelled.");
  EXPECT_EQ(testing::read_file(path), before);
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"big.qob", "src"}));
}

}  // namespace
}  // namespace quobra
