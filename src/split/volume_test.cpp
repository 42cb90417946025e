// Volume names, the writer's temporary parts and renames, and reading a set
// back as one stream.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <numeric>

#include "qob_format/archive_format.h"
#include "split/set_placement.h"
#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "split/volume_lookup.h"
#include "split/volume_reader.h"
#include "split/volume_size.h"
#include "split/volume_writer.h"
#include "util/nameless_file.h"
#include "util/pipe_probe_for_tests.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Volumes 0 and 1 are the path itself. From volume 2 on, the number in the name is n - 1, so the
// switch from ".q99" to ".100" falls between volumes 100 and 101. Dots in a folder name and a
// leading dot in the file name must not be taken for an extension.
TEST(VolumeFileName, NamingRule) {
  struct Case { const char* path; std::uint32_t n; const char* name; };
  const Case cases[] = {
      {"dir/backup.qob", 0, "dir/backup.qob"},  {"dir/backup.qob", 1, "dir/backup.qob"},
      {"dir/backup.qob", 2, "dir/backup.q01"},  {"dir/backup.qob", 100, "dir/backup.q99"},
      {"dir/backup.qob", 101, "dir/backup.100"}, {"dir/backup.qob", 1000, "dir/backup.999"},
      {"archive.tar.qob", 2, "archive.tar.q01"}, {"noext", 3, "noext.q02"},
      {"d.x/.hidden", 2, "d.x/.hidden.q01"},    {"backup.run", 2, "backup.q01"},
      {"x.qob", 89999, "x.89998"},
  };
  for (const auto& c : cases) EXPECT_EQ(volume_file_name(c.path, c.n), c.name) << c.path << " " << c.n;
}

Bytes pattern_bytes(std::size_t n) {
  Bytes b(n);
  // The i / 251 term shifts the pattern a little every 251 bytes, so it does not line up with a
  // volume of 65,536 bytes: byte 0 is 0 but byte 65,536 is 5. Volumes swapped or read twice would
  // therefore show up in a comparison.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return b;
}

Bytes concat(std::initializer_list<std::span<const std::uint8_t>> pieces) {
  Bytes out;
  for (auto piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Archive-like bytes: the signature, then a header whose flags say whether
// the archive is split, then filler.
Bytes archive_bytes(std::size_t n, bool split_flag) {
  Bytes b = pattern_bytes(n);
  std::copy(kArchiveSignature.begin(), kArchiveSignature.end(), b.begin());
  b[8] = kFormatVersion;
  // This is the byte in which header_names_volume_size looks for the flag. The header fields reach
  // index 11, so n must be at least 12.
  b[9] = split_flag ? kFlagVolumeSize : 0;
  b[10] = 0;
  b[11] = 0;
  return b;
}

Bytes read_all(ByteReader& reader) {
  // The chunk is larger than the 65,536-byte volumes used in these tests, so a read can ask for
  // more than a volume holds. The reader then returns a short count and goes on with the next
  // volume at the next call, which is why only 0 means the end.
  Bytes out, chunk(70000);
  for (;;) {
    auto got = reader.read(chunk);
    EXPECT_TRUE(got) << got.error().message();
    // A failed read ends the loop too, after the check above has marked the test as failed; the
    // caller gets the bytes read until then.
    if (!got || *got == 0) return out;
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

// Nameless parts show no name while written; where the file system refuses
// them, named temporaries do, and the drop removes them.
TEST(VolumeWriter, DroppingUnfinishedRemovesEveryPart) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "named temporaries" : "nameless parts");
    TempDir dir;
    testing::write_file(dir / "x.qob", std::string("earlier archive"));
    set_nameless_files_refused_for_tests(refused);
    {
      // The writer lives only in this inner block and never reaches finish_output, so leaving the
      // block is what drops the unfinished set.
      auto writer = VolumeWriter::create(dir / "x.qob", true, 1000, std::nullopt);  // raised to 65,536
      ASSERT_TRUE(writer);
      ASSERT_TRUE((*writer)->write_all(pattern_bytes(150000)));
      // 150,000 bytes are two volumes of 65,536 and a third of 18,928.
      EXPECT_EQ((*writer)->part_count(), 3u);
      EXPECT_EQ(testing::exists(dir / ("x.q01.quobra-" + std::to_string(::getpid()) + ".tmp")), refused);
      if (!refused) {
        EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"x.qob"});
      }
    }
    set_nameless_files_refused_for_tests(false);
    EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"x.qob"});
    const std::string earlier = "earlier archive";
    EXPECT_EQ(testing::read_file(dir / "x.qob"), Bytes(earlier.begin(), earlier.end()));
  }
}

TEST(VolumeWriter, ExactMultipleEndsWithAnEmptyVolumeThatReadersNeed) {
  TempDir dir;
  // An earlier, longer set of the same name: its tail is swept.
  testing::write_file(dir / "x.qob", archive_bytes(300, true));
  for (const char* stale : {"x.q01", "x.q02", "x.q03"}) testing::write_file(dir / stale, pattern_bytes(300));
  testing::write_file(dir / "x.q04", std::string("stale last"));
  // Exactly two volumes of 65,536 bytes. The reader goes on to a next volume whenever the current
  // one gave at least as much as volume 1, so a full second volume makes it look for a third. The
  // empty x.q02 answers that with 0 bytes and ends the stream.
  const Bytes data = pattern_bytes(131072);
  auto writer = VolumeWriter::create(dir / "x.qob", true, 65536, std::nullopt);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_all(data));
  auto count = VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3u);
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q01", "x.q02", "x.qob"}));
  EXPECT_EQ(testing::read_file(dir / "x.q02").size(), 0u);

  auto reader = VolumeReader::open(dir / "x.qob");
  ASSERT_TRUE(reader);
  EXPECT_EQ(read_all(**reader), data);

  std::remove((dir / "x.q02").c_str());
  // Opening still succeeds without x.q02, because the count of volumes simply stops at the first
  // one that is absent or empty. The loss is noticed only when volume 2 has been read to its end
  // and the reader tries to open the next.
  auto broken = VolumeReader::open(dir / "x.qob");
  ASSERT_TRUE(broken);
  Bytes chunk(200000);
  std::size_t total = 0;
  IoResult<std::size_t> got = 0;
  while ((got = (*broken)->read(chunk)) && *got > 0) total += *got;
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), IoErrorKind::NotFound);
  EXPECT_EQ(got.error().message(), "The archive continues in '" + (dir / "x.q02") + "', which is missing.");
  // The error comes after the last byte of both volumes has been handed out, not in place of some
  // of them.
  EXPECT_EQ(total, data.size());
}

TEST(VolumeWriter, NamesOfTheStemThatNoReplacedSetExplainsStay) {
  // The tail is swept only behind a split archive that this one replaces:
  // beside a new name, or in place of an archive of one file, x.q02 onwards
  // are somebody's files.
  struct Case {
    const char* name;
    const char* earlier;  // what x.qob held before, or nothing
    SetNaming existing;
  };
  const Case cases[] = {
      {"new name", nullptr, SetNaming::Claim},
      {"overwriting a name that held nothing", nullptr, SetNaming::Overwrite},
      {"replacing an archive of one file", "one", SetNaming::Overwrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.earlier) testing::write_file(dir / "x.qob", archive_bytes(300, false));
    for (const char* other : {"x.q02", "x.q03"}) testing::write_file(dir / other, std::string("somebody's"));
    auto writer = VolumeWriter::create(dir / "x.qob", false, 0, std::nullopt);
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->write_all(pattern_bytes(1000)));
    // None of the three cases replaces a split archive, so finishing has no grounds to touch x.q02
    // and x.q03, even when the naming allows overwriting.
    ASSERT_TRUE(VolumeWriter::finish_output(std::move(*writer), c.existing));
    EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q02", "x.q03", "x.qob"}));
    EXPECT_EQ(testing::read_text(dir / "x.q03"), "somebody's");
  }
}
TEST(VolumeWriter, SingleFileReplacesTheOldArchiveOnlyWhenFinished) {
  TempDir dir;
  testing::write_file(dir / "a.qob", std::string("old"));
  auto writer = VolumeWriter::create(dir / "a.qob", false, 0, std::nullopt);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_all(pattern_bytes(200000)));
  // The three bytes are those of "old": the 200,000 new bytes are already written, but not under
  // this name.
  EXPECT_EQ(testing::read_file(dir / "a.qob").size(), 3u);  // untouched while writing
  ASSERT_TRUE(VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite));
  EXPECT_EQ(testing::read_file(dir / "a.qob"), pattern_bytes(200000));
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"a.qob"});
}

TEST(VolumeWriter, FailedWriteThroughTheSeamLeavesNothing) {
  TempDir dir;
  // The hook stands in for the write call and fails the way the system call does, with -1 and
  // errno set. Creating the writer still succeeds; the error surfaces in write_all and must keep
  // its errno on the way up.
  set_file_write_hook([](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  {
    auto writer = VolumeWriter::create(dir / "full.qob", false, 0, std::nullopt);
    ASSERT_TRUE(writer);
    auto put = (*writer)->write_all(pattern_bytes(10));
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().os_errno(), ENOSPC);
  }
  // The writer is gone by now, so its clean-up ran while writes were still failing.
  set_file_write_hook(nullptr);
  EXPECT_TRUE(testing::list_folder(dir.path()).empty());
}

TEST(SelfExtractorTrailer, ValidOnlyWhenIntact) {
  TempDir dir;
  Bytes program(100, 0xEE), archive = pattern_bytes(500);
  auto trailer = encode_sfx_trailer(100, 500);
  // The layout is 100 bytes of program, 500 bytes of archive, then the trailer that records both
  // numbers. The reader must start at byte 100 and stop at byte 600, handing out neither the
  // program nor the trailer.
  Bytes file = concat({program, archive, trailer});
  testing::write_file(dir / "s.run", file);
  auto found = probe_sfx_trailer(dir / "s.run");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->archive_offset, 100u);
  EXPECT_EQ(found->archive_length, 500u);
  auto reader = VolumeReader::open(dir / "s.run");
  ASSERT_TRUE(reader);
  EXPECT_EQ(read_all(**reader), archive);

  Bytes appended = file;
  // One more byte at the end means the trailer is no longer the last thing in the file, and that
  // alone makes it invalid.
  appended.push_back(0);
  testing::write_file(dir / "a.run", appended);
  EXPECT_FALSE(probe_sfx_trailer(dir / "a.run"));
  // 100 + 501 is 601, but only 600 bytes lie in front of the trailer.
  auto bad = encode_sfx_trailer(100, 501);  // points past the trailer
  Bytes too_long = concat({program, archive, bad});
  testing::write_file(dir / "b.run", too_long);
  EXPECT_FALSE(probe_sfx_trailer(dir / "b.run"));
  Bytes flipped = file;
  // A single changed bit, 20 bytes before the end of the file, must be enough to have the trailer
  // refused.
  flipped[flipped.size() - 20] ^= 1;
  testing::write_file(dir / "c.run", flipped);
  EXPECT_FALSE(probe_sfx_trailer(dir / "c.run"));
}


// What a window was handed is looked at without waiting: a named pipe that
// nothing writes to has no trailer, names no first volume and reads as empty.
TEST(NamedPipe, ProbesAndTheReaderNeverWaitForAWriter) {
  TempDir dir;
  const std::string pipe = dir / "p.qob", digit_pipe = dir / "q.100";
  ASSERT_TRUE(testing::make_named_pipe(pipe));
  ASSERT_TRUE(testing::make_named_pipe(dir / "q.qob"));
  ASSERT_TRUE(testing::make_named_pipe(digit_pipe));
  // Starts out holding a value, so finding it empty afterwards proves that the probe ran and
  // answered none.
  std::optional<SfxLocation> trailer = SfxLocation{};
  EXPECT_TRUE(testing::returns_without_a_writer(pipe, [&] { trailer = probe_sfx_trailer(pipe); }));
  EXPECT_FALSE(trailer);
  std::string first;
  // The pipe being watched is q.qob, not the path passed in: q.qob is the candidate that the
  // lookup examines for q.100. It is not a regular file, so the lookup rejects it before opening
  // it and returns the given path unchanged.
  EXPECT_TRUE(testing::returns_without_a_writer(dir / "q.qob", [&] { first = find_first_volume(digit_pipe); }));
  EXPECT_EQ(first, digit_pipe);
  Bytes read;
  bool opened = false;
  EXPECT_TRUE(testing::returns_without_a_writer(pipe, [&] {
    // Opening a pipe succeeds with a reader that has no current file, and its first read returns
    // 0.
    auto reader = VolumeReader::open(pipe);
    opened = reader.has_value();
    if (reader) read = read_all(**reader);
  }));
  EXPECT_TRUE(opened);
  EXPECT_TRUE(read.empty());
}

TEST(VolumeSizeText, ExamplesAndRefusals) {
  struct Case { const char* text; std::optional<std::uint64_t> bytes; };
  // "4,7 GB" is 4.7 * 1,073,741,824 = 5,046,586,572.8 and rounds up to the value listed. "1.5" has
  // no unit, so it means bytes and rounds to 2, while "0.5b" is below one byte and is refused
  // before rounding. "8388608t" is 2^23 * 2^40, exactly the upper limit; one more terabyte is too
  // much. "nan" and "inf" contain no number characters, so they fail as unknown units.
  const Case cases[] = {
      {"700m", 734003200},       {"4,7 GB", 5046586573},   {"1024k", 1048576},   {"471859200", 471859200},
      {"1.5", 2},                {"1 024 k", 1048576},     {"  64KiB ", 65536},  {"2g", 2147483648},
      {"1T", 1099511627776},     {"10o", 10},              {"3b", 3},            {"+5m", 5242880},
      {"8388608t", 9223372036854775808ull},                {".5k", 512},         {"2.k", 2048},
      {"0.5b", std::nullopt},    {"-5m", std::nullopt},    {"5x", std::nullopt}, {"k", std::nullopt},
      {"1e3", std::nullopt},     {"", std::nullopt},       {"   ", std::nullopt}, {"0", std::nullopt},
      {"8388609t", std::nullopt}, {"1.2.3m", std::nullopt}, {"5 mbit", std::nullopt}, {"nan", std::nullopt},
      {"inf", std::nullopt},     {"++5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_volume_size(c.text), c.bytes) << "'" << c.text << "'";
}

// Switches the process to a locale whose decimal mark is a comma, built into
// a temporary folder when the system has none installed; puts back "C".
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() {
    // An installed locale is used as it is, and the folder then stays empty.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return;
    const std::string made = folder_ / "de_DE.UTF-8";
    const std::string command = "localedef -i de_DE -f UTF-8 '" + made + "' >/dev/null 2>&1";
    // When the locale cannot be built, the process stays in the locale it had; active() then
    // reports false and the test skips itself instead of failing.
    if (std::system(command.c_str()) != 0) return;
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~CommaDecimalLocale() {
    // A destructor's body runs before its members are destroyed, so the process has left the
    // locale before the folder holding its files is removed.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  // Asks for the decimal mark actually in force, which covers both ways of getting the locale and
  // the case where neither worked.
  bool active() const { return std::localeconv()->decimal_point[0] == ','; }

 private:
  // Must live as long as the locale is in use, since LOCPATH points into it.
  TempDir folder_;
};

TEST(VolumeSizeText, SameUnderACommaDecimalLocale) {
  CommaDecimalLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale could be made";
  // The dot form is the one a locale-aware parser would get wrong here, stopping after the 4. The
  // comma form is turned into a dot before parsing, so both must give the same count as in the "C"
  // locale.
  EXPECT_EQ(parse_volume_size("4.7g"), 5046586573u);
  EXPECT_EQ(parse_volume_size("4,7g"), 5046586573u);
  EXPECT_EQ(parse_volume_size("1.5"), 2u);
}

// Only the last extension is replaced. A name without one gets ".run" added, and so does
// ".hidden", whose dot is its first character; the dot in the folder "d.x" does not count.
TEST(SfxOutputName, ReplacesTheExtension) {
  struct Case { const char* path; const char* run; };
  const Case cases[] = {{"backup.qob", "backup.run"}, {"backup", "backup.run"},  {"a.b.c", "a.b.run"},
                        {"d.x/a", "d.x/a.run"},       {"/t/.hidden", "/t/.hidden.run"}};
  for (const auto& c : cases) EXPECT_EQ(sfx_output_path(c.path), c.run) << c.path;
}

TEST(FindFirstVolume, MapsVolumeNamesBackToTheirFirstVolume) {
  TempDir dir;
  // q-form names accept any regular x.qob / x.run; digit names only one that
  // shows it is an archive.
  testing::write_file(dir / "a.qob", std::string("not an archive"));
  testing::write_file(dir / "b.run", std::string("not an archive"));
  testing::write_file(dir / "c.qob", archive_bytes(64, false));
  Bytes program(30, 0x7F), archive = archive_bytes(64, false);
  // Here the signature is not at the start of the file, so only the trailer shows that d.run holds
  // an archive. e.run below is the opposite case: no trailer, but the signature at byte 0.
  testing::write_file(dir / "d.run", concat({program, archive, encode_sfx_trailer(30, 64)}));
  testing::write_file(dir / "e.qob", std::string("plain"));
  testing::write_file(dir / "e.run", archive_bytes(64, false));
  ::mkdir((dir / "f.qob").c_str(), 0755);
  // A one-file h.qob beside a split h.run: the volumes are h.run's.
  testing::write_file(dir / "h.qob", archive_bytes(64, false));
  // This trailer also lets the header behind the 30 program bytes be read, where the split flag is
  // set. Without that flag h.qob would win, as it is tried first.
  testing::write_file(dir / "h.run", concat({program, archive_bytes(64, true), encode_sfx_trailer(30, 64)}));
  struct Case { std::string given, first; };
  // a.q01 finds a.qob although it holds plain text, because the q form is proof enough; a.105 does
  // not, because digits alone are not. f.qob is a folder and g has no first volume, so both names
  // come back unchanged, as do names that are not volume names, such as a.q7 and a.q1x. The bare
  // "a.q01" is looked up in the working directory, not in the temporary one.
  const Case cases[] = {
      {dir / "a.Q07", dir / "a.qob"}, {dir / "a.q01", dir / "a.qob"}, {dir / "b.q99", dir / "b.run"},
      {dir / "a.105", dir / "a.105"}, {dir / "b.100", dir / "b.100"}, {dir / "c.100", dir / "c.qob"},
      {dir / "d.89998", dir / "d.run"}, {dir / "e.250", dir / "e.run"}, {dir / "f.q01", dir / "f.q01"},
      {dir / "g.q01", dir / "g.q01"}, {dir / "a.q7", dir / "a.q7"},   {dir / "a.zip", dir / "a.zip"},
      {dir / "a.qob", dir / "a.qob"}, {dir / "a.q1x", dir / "a.q1x"}, {dir / ".q01", dir / ".q01"},
      {dir / "h.q01", dir / "h.run"}, {dir / "h.100", dir / "h.run"},
      {"", ""},                       {"a.q01", "a.q01"},
  };
  for (const auto& c : cases) EXPECT_EQ(find_first_volume(c.given), c.first) << c.given;
}

TEST(VolumeWriter, SetReachesTheThreeDigitNames) {
  TempDir dir;
  const std::size_t volumes = 102;
  // 101 full volumes and a last one of 1,234 bytes. Volume 100 is x.q99, volume 101 is x.100 and
  // volume 102 is x.101, so the set has two names in the digit form.
  const Bytes data = archive_bytes(65536 * (volumes - 1) + 1234, true);
  auto writer = VolumeWriter::create(dir / "x.qob", true, 65536, std::nullopt);
  ASSERT_TRUE(writer);
  // A full piece of 100,000 bytes is longer than a volume, so it crosses at least one volume
  // boundary and the writer has to cut it.
  for (std::size_t at = 0; at < data.size(); at += 100000)
    ASSERT_TRUE((*writer)->write_all(std::span(data).subspan(at, std::min<std::size_t>(100000, data.size() - at))));
  auto count = VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, volumes);
  auto names = testing::list_folder(dir.path());
  EXPECT_EQ(names.size(), volumes);
  EXPECT_TRUE(testing::exists(dir / "x.q99"));
  EXPECT_EQ(testing::read_file(dir / "x.100").size(), 65536u);
  EXPECT_EQ(testing::read_file(dir / "x.101").size(), 1234u);
  EXPECT_EQ(find_first_volume(dir / "x.100"), dir / "x.qob");
  auto reader = VolumeReader::open(dir / "x.qob");
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->volume_count(), volumes);
  EXPECT_EQ((*reader)->total_size(), data.size());
  EXPECT_EQ(read_all(**reader), data);
}

// Past the parts a writer holds open nameless, the further ones are named
// temporaries; claimed as a new archive, all take their names alike.
TEST(VolumeWriter, ASetLongerThanTheNamelessPartsHeldIsClaimedWhole) {
  TempDir dir;
  const std::size_t volumes = 300;
  // 299 full volumes and one of 99 bytes, passed to the writer in a single call.
  const Bytes data = archive_bytes(65536 * (volumes - 1) + 99, true);
  auto writer = VolumeWriter::create(dir / "x.qob", true, 65536, std::nullopt);
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_all(data));
  auto count = VolumeWriter::finish_output(std::move(*writer), SetNaming::Claim);
  ASSERT_TRUE(count) << count.error().message();
  EXPECT_EQ(*count, volumes);
  EXPECT_EQ(testing::list_folder(dir.path()).size(), volumes);
  auto reader = VolumeReader::open(dir / "x.qob");
  ASSERT_TRUE(reader);
  EXPECT_EQ(read_all(**reader), data);
}

// A split self-extractor of the stem took a volume name while this archive
// was written: claimed, overwriting or rewriting, the set is refused as one
// whose volume names another archive owns, before any name moves, and the
// other archive's files stay as they are.
TEST(VolumeWriter, AFinishMeetingAnotherArchivesVolumesIsRefusedInEveryNaming) {
  for (SetNaming existing : {SetNaming::Claim, SetNaming::Overwrite, SetNaming::ReplaceRead}) {
    for (bool refused : {false, true}) {
      SCOPED_TRACE(::testing::Message() << (refused ? "named temporaries" : "nameless parts") << ", naming "
                                        << static_cast<int>(existing));
      TempDir dir;
      const Bytes ours = archive_bytes(300, true);
      // ReplaceRead gets an x.qob to replace, and it must survive the refusal byte for byte.
      if (existing == SetNaming::ReplaceRead) testing::write_file(dir / "x.qob", ours);
      set_nameless_files_refused_for_tests(refused);
      auto writer = VolumeWriter::create(dir / "x.qob", true, 65536, std::nullopt);
      ASSERT_TRUE(writer);
      ASSERT_TRUE((*writer)->write_all(archive_bytes(65536 * 3 + 5, true)));
      // The rival files appear only after the writer was created, so the check made at creation
      // had nothing to find and the conflict has to be caught in finish_output.
      const Bytes other = concat({Bytes(50, 1), archive_bytes(200, true), encode_sfx_trailer(50, 200)});
      testing::write_file(dir / "x.run", other);
      testing::write_file(dir / "x.q02", std::string("the other's third volume"));
      auto count = VolumeWriter::finish_output(std::move(*writer), existing);
      // Put back before the assertions, since a failing ASSERT leaves the test at once.
      set_nameless_files_refused_for_tests(false);
      ASSERT_FALSE(count);
      EXPECT_EQ(count.error().message(), volume_names_owned_by(dir / "x.qob", dir / "x.run").message());
      std::vector<std::string> left = {"x.q02", "x.run"};
      // The expected names are in the order list_folder gives, where x.qob falls between x.q02 and
      // x.run.
      if (existing == SetNaming::ReplaceRead) left.insert(left.begin() + 1, "x.qob");
      EXPECT_EQ(testing::list_folder(dir.path()), left);
      EXPECT_EQ(testing::read_file(dir / "x.run"), other);
      EXPECT_EQ(testing::read_text(dir / "x.q02"), "the other's third volume");
      if (existing == SetNaming::ReplaceRead) {
        EXPECT_EQ(testing::read_file(dir / "x.qob"), ours);
      }
    }
  }
}

TEST(VolumeWriter, RefusesASetLongerThanReadersFollow) {
  TempDir dir;
  {
    // Exactly at the limit: no empty volume after the last one a reader opens.
    auto writer = VolumeWriter::create(dir / "x.qob", true, 65536, std::nullopt);
    ASSERT_TRUE(writer);
    (*writer)->limit_volumes_for_tests(3);
    // Fills three volumes exactly. Without the limit this would add an empty fourth volume, as an
    // exact multiple does elsewhere; at the limit the reader would not look for one, so it must be
    // left out.
    ASSERT_TRUE((*writer)->write_all(pattern_bytes(3 * 65536)));
    auto count = VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 3u);
    EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q01", "x.q02", "x.qob"}));
  }
  {
    auto writer = VolumeWriter::create(dir / "y.qob", true, 65536, std::nullopt);
    ASSERT_TRUE(writer);
    (*writer)->limit_volumes_for_tests(3);
    // One byte more needs a fourth volume, and the refusal comes from write_all itself, before
    // finish_output is reached.
    auto put = (*writer)->write_all(pattern_bytes(3 * 65536 + 1));
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().message(), "the archive would need more than 3 volumes; choose a larger volume size");
  }
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q01", "x.q02", "x.qob"}));
}

// Writes succeed until the budget of bytes is spent, then fail as a full disk.
std::atomic<std::int64_t> g_write_budget{0};
// Behaves like a disk filling up: with 1,000 bytes left, a request for 70,000 writes 1,000 and
// returns that short count, and the next call fails with ENOSPC.
ssize_t write_within_budget(int fd, const void* data, std::size_t size) {
  std::int64_t left = g_write_budget.load();
  if (left <= 0) {
    errno = ENOSPC;
    return -1;
  }
  std::size_t n = std::min<std::size_t>(size, static_cast<std::size_t>(left));
  g_write_budget -= static_cast<std::int64_t>(n);
  return ::write(fd, data, n);
}

// Ties the hook to a scope, so it is removed even when an assertion leaves the test early.
// Declared before a writer, it is destroyed after it, and the writer's clean-up still meets the
// full disk.
struct FailingWrites {
  explicit FailingWrites(std::int64_t budget) {
    g_write_budget = budget;
    set_file_write_hook(&write_within_budget);
  }
  ~FailingWrites() { set_file_write_hook(nullptr); }
};

TEST(VolumeWriter, AFullDiskAtAnyPointLeavesNoPartAndTheOldSetIntact) {
  // The budgets place the failure at the first byte, inside volume 1, exactly at its end, one byte
  // into volume 2, and in volume 4, as three volumes take 196,608 of the 200,000 bytes. The loop
  // offers 280,000 bytes, more than the largest budget.
  for (std::int64_t budget : {0, 1000, 65536, 65537, 200000}) {
    TempDir dir;
    testing::write_file(dir / "x.qob", std::string("old first"));
    testing::write_file(dir / "x.q01", std::string("old second"));
    {
      FailingWrites full(budget);
      auto writer = VolumeWriter::create(dir / "x.qob", true, 65536, std::nullopt);
      ASSERT_TRUE(writer);
      bool failed = false;
      for (int i = 0; i < 4 && !failed; ++i) failed = !(*writer)->write_all(pattern_bytes(70000));
      EXPECT_TRUE(failed) << budget;
    }
    EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q01", "x.qob"})) << budget;
    // "old second" has ten characters.
    EXPECT_EQ(testing::read_file(dir / "x.q01").size(), 10u);
  }
}

struct SfxFixture {
  TempDir dir;
  Bytes program = Bytes(3000, 0xC3);
  // Initialised from dir, so it has to be declared after it; members are set up in the order of
  // declaration.
  std::string program_path = dir / "oxtel";
  SfxFixture() { testing::write_file(program_path, program); }
  SfxStub stub() const { return {program_path, program.size()}; }
};

TEST(SelfExtractorOutput, ProgramThenFirstVolumeThenTrailer) {
  SfxFixture f;
  const Bytes data = archive_bytes(150000, true);
  auto writer = VolumeWriter::create(f.dir / "x.run", true, 65536, f.stub());
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_all(data));
  auto count = VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3u);
  EXPECT_EQ(testing::list_folder(f.dir.path()), (std::vector<std::string>{"oxtel", "x.q01", "x.q02", "x.run"}));
  Bytes run = testing::read_file(f.dir / "x.run");
  // The volume size limits the archive bytes only. The program and the trailer come on top, so the
  // first file is larger than 65,536 bytes.
  ASSERT_EQ(run.size(), 3000u + 65536u + kSfxTrailerSize);
  EXPECT_EQ(Bytes(run.begin(), run.begin() + 3000), f.program);
  EXPECT_EQ(Bytes(run.begin() + 3000, run.begin() + 3000 + 65536), Bytes(data.begin(), data.begin() + 65536));
  // The trailer records how much of the archive is in this file, 65,536 bytes, not the 150,000 of
  // the whole set. The reader takes that as the length of volume 1 and adds the sizes of the other
  // two.
  auto trailer = encode_sfx_trailer(3000, 65536);
  EXPECT_EQ(Bytes(run.end() - kSfxTrailerSize, run.end()), Bytes(trailer.begin(), trailer.end()));
  struct stat st {};
  ASSERT_EQ(::stat((f.dir / "x.run").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);  // meant to be started
  auto reader = VolumeReader::open(f.dir / "x.run");
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->total_size(), data.size());
  EXPECT_EQ(read_all(**reader), data);
  // There is no x.qob in the folder, so the lookup falls through to the self-extractor.
  EXPECT_EQ(find_first_volume(f.dir / "x.q02"), f.dir / "x.run");

  // Rewriting the self-extractor with itself as the program source keeps the
  // program part byte for byte.
  const Bytes rewritten = archive_bytes(1000, false);
  // The length of 3,000 limits what is taken from the old file to its program part; its old
  // archive and trailer must not come along.
  auto again = VolumeWriter::create(f.dir / "x.run", false, 0, SfxStub{f.dir / "x.run", 3000});
  ASSERT_TRUE(again);
  ASSERT_TRUE((*again)->write_all(rewritten));
  ASSERT_TRUE(VolumeWriter::finish_output(std::move(*again), SetNaming::Overwrite));
  EXPECT_EQ(testing::read_file(f.dir / "x.run"), concat({f.program, rewritten, encode_sfx_trailer(3000, 1000)}));
  // The single-file rewrite swept the volumes of the earlier set.
  EXPECT_EQ(testing::list_folder(f.dir.path()), (std::vector<std::string>{"oxtel", "x.run"}));
}

ssize_t fail_trailer_writes(int fd, const void* data, std::size_t size) {
  // The trailer is recognised by its size alone. Other writes go through, so the build fails only
  // once it gets to the trailer.
  if (size == kSfxTrailerSize) {
    errno = EIO;
    return -1;
  }
  return ::write(fd, data, size);
}

TEST(SelfExtractorOutput, FailedBuildLeavesTheExistingFileAsItWas) {
  SfxFixture f;
  testing::write_file(f.dir / "x.run", std::string("an older self-extractor"));
  {
    set_file_write_hook(&fail_trailer_writes);
    auto writer = VolumeWriter::create(f.dir / "x.run", false, 0, f.stub());
    ASSERT_TRUE(writer);
    ASSERT_TRUE((*writer)->write_all(archive_bytes(5000, false)));
    auto count = VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite);
    // Taken out before the assertions, so that a failing one cannot leave the hook in place for
    // later tests.
    set_file_write_hook(nullptr);
    ASSERT_FALSE(count);
    EXPECT_EQ(count.error().os_errno(), EIO);
  }
  EXPECT_EQ(testing::list_folder(f.dir.path()), (std::vector<std::string>{"oxtel", "x.run"}));
  const std::string older = "an older self-extractor";
  EXPECT_EQ(testing::read_file(f.dir / "x.run"), Bytes(older.begin(), older.end()));
}

TEST(SelfExtractorOutput, MissingProgramFailsWithoutTouchingAnything) {
  SfxFixture f;
  testing::write_file(f.dir / "x.run", std::string("keep"));
  // Neither create nor write_all complains about the absent program; the failure is reported by
  // finish_output, and the old x.run must still be there after it.
  auto writer = VolumeWriter::create(f.dir / "x.run", false, 0, SfxStub{f.dir / "gone", 10});
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->write_all(archive_bytes(100, false)));
  ASSERT_FALSE(VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite));
  EXPECT_EQ(testing::list_folder(f.dir.path()), (std::vector<std::string>{"oxtel", "x.run"}));
  EXPECT_EQ(testing::read_file(f.dir / "x.run").size(), 4u);
}

TEST(VolumeOwnership, AnotherSplitArchiveOfTheSameStemKeepsItsVolumes) {
  struct Case {
    const char* name;
    bool other_is_split;  // the other archive's header carries a volume size
    bool other_is_sfx;
    bool second_volume;   // x.q01 exists
    const char* output;
    bool replaces_split;  // the output replaces a split archive of its name
    bool refused_single, refused_split;
  };
  // A one-file output normally needs no volume names and may be written beside a split archive of
  // the same stem. It is refused only in the second case, where it replaces a split x.qob:
  // sweeping that set's tail could take volumes belonging to x.run. A split output is refused
  // whenever the other archive of its stem is split, even if that one has no second volume yet.
  const Case cases[] = {
      {"split self-extractor owns x.q01", true, true, true, "x.qob", false, false, true},
      {"replacing a split x.qob, whose tail is not told apart", true, true, true, "x.qob", true, true, true},
      {"split archive owns x.q01", true, false, true, "x.run", false, false, true},
      {"other archive is not split", false, false, true, "x.run", false, false, false},
      {"split archive of one volume: new volumes would join it", true, true, false, "x.qob", false, false, true},
      {"other stem", true, false, true, "y.run", false, false, false},
  };
  for (const auto& c : cases) {
    for (bool split : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (split ? ", split" : ", one file"));
      TempDir dir;
      Bytes other = archive_bytes(200, c.other_is_split);
      if (c.other_is_sfx) other = concat({Bytes(50, 1), other, encode_sfx_trailer(50, 200)});
      const std::string other_path = dir / (c.other_is_sfx ? "x.run" : "x.qob");
      testing::write_file(other_path, other);
      const std::string q01 = "second volume of the other archive";
      if (c.second_volume) testing::write_file(dir / "x.q01", q01);
      if (c.replaces_split) testing::write_file(dir / c.output, archive_bytes(300, true));
      // Taken after the set-up and before the writer exists, so a refusal can be shown to have
      // added and removed nothing.
      const std::vector<std::string> before = testing::list_folder(dir.path());
      auto writer = VolumeWriter::create(dir / c.output, split, 65536, std::nullopt);
      if (split ? c.refused_split : c.refused_single) {
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().message(), "its volume names (" + (dir / "x.q01") +
                                                " onwards) belong to the archive '" + other_path +
                                                "'; remove or rename that archive, or choose another name");
        EXPECT_EQ(testing::list_folder(dir.path()), before);
        continue;
      }
      ASSERT_TRUE(writer);
      ASSERT_TRUE((*writer)->write_all(pattern_bytes(1000)));
      ASSERT_TRUE(VolumeWriter::finish_output(std::move(*writer), SetNaming::Overwrite));
      EXPECT_EQ(testing::read_file(other_path), other);
      // Only one-file rounds get here with this true, because the split rounds of those cases were
      // refused above. The other archive's x.q01 must then have kept its content.
      const bool claimed = c.other_is_split && c.second_volume && std::string(c.output) != "y.run";
      if (claimed) {
        EXPECT_EQ(testing::read_file(dir / "x.q01"), Bytes(q01.begin(), q01.end()));
      }
    }
  }
}

TEST(VolumeReader, OneFileArchiveIgnoresFilesWithItsVolumeNames) {
  TempDir dir;
  const Bytes first = pattern_bytes(70000);
  testing::write_file(dir / "x.qob", first);
  testing::write_file(dir / "x.q01", pattern_bytes(500));  // another archive's
  auto reader = VolumeReader::open(dir / "x.qob");
  ASSERT_TRUE(reader);
  // Opening counts volumes by their names and sizes alone, so the stray x.q01 is included at
  // first.
  EXPECT_EQ((*reader)->volume_count(), 2u);
  (*reader)->keep_to_first_volume();
  EXPECT_EQ((*reader)->volume_count(), 1u);
  EXPECT_EQ((*reader)->total_size(), first.size());
  // Volume 1 gives its full 70,000 bytes, which would normally lead on to x.q01. Keeping to the
  // first volume set the threshold to 0, so the stream ends here without the 500 stray bytes.
  EXPECT_EQ(read_all(**reader), first);
}

}  // namespace
}  // namespace quobra
