// Header and record layout: a golden one-file archive, the header checks of a
// reader, the record reader's limits, and skipping with the CRC check.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>

#include "commands/add_command.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/entry_walker.h"
#include "qob_format/archive_header_writer.h"
#include "qob_format/entry_record_reader.h"
#include "qob_format/entry_record_writer.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// The left operand is taken by value, so a chain such as kSignature + x + y copies the constant
// once and then moves the growing buffer from call to call. Named operands stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
using testing::bytes_of;
// The type argument fixes the field width, so it has to match the format: le<std::uint16_t>(5)
// gives 05 00, while a bare le(5) would deduce int and produce four bytes.
template <class T>
Bytes le(T v) {
  Bytes b;
  put_le<T>(b, v);
  return b;
}
const Bytes kSignature = {0x89, 'Q', 'O', 'B', 0x0D, 0x0A, 0x1A, 0x0A};

JobOptions quiet_options(std::string archive) {
  JobOptions o;
  o.archive_path = std::move(archive);
  o.quiet = true;
  return o;
}

// Pins the on-disk format byte for byte. Everything that would vary between runs (mode,
// modification time, stored path, compression) is fixed first, so a failure here means that the
// written layout has changed.
TEST(ArchiveLayout, OneStoredFileMatchesTheDocumentedBytes) {
  TempDir dir;
  testing::write_file(dir / "a.txt", std::string("hi\n"));
  ::chmod((dir / "a.txt").c_str(), 0644);
  // The fields are access time and modification time. The second one ends up in the record and
  // must equal the 1000000000 in the expected bytes.
  struct utimbuf times {1000000000, 1000000000};
  ::utime((dir / "a.txt").c_str(), &times);

  // Store mode keeps the data readable as "hi\n" in the archive, and NamesOnly stores "a.txt"
  // instead of the temporary folder's path, which would change both the name and its length field.
  JobOptions o = quiet_options(dir / "one.qob");
  o.level_mode = LevelMode::Store;
  o.path_mode = PathMode::NamesOnly;
  o.names = {dir / "a.txt"};
  auto outcome = create_archive(o);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(*outcome, 0);

  // The sum is 56 bytes: 12 of header, 8 for type, name length and name, 20 for mtime, mode and
  // size, 3 of data, 4 of CRC and 9 for the end record. The end record is type 0 followed by a
  // 64-bit entry count, here 1.
  const Bytes expected = kSignature + Bytes{3, 0, 0, 0}               // version 3, no flags, engine 0
                         + Bytes{1} + le<std::uint16_t>(5) + bytes_of("a.txt")  // file record, name
                         + le<std::uint64_t>(1000000000) + le<std::uint32_t>(0644) + le<std::uint64_t>(3) +
                         bytes_of("hi\n") + le<std::uint32_t>(0xED6F7A7A)  // data, CRC-32
                         + Bytes{0} + le<std::uint64_t>(1);            // end record
  EXPECT_EQ(testing::read_file(dir / "one.qob"), expected);
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"a.txt", "one.qob"}));  // no .tmp left
}

// Stands in for the legal and encryption layers and tells which was reached.
class SentinelSteps final : public OpeningSteps {
 public:
  // Reaching this step proves that the header's statement passed its length and UTF-8 checks,
  // because damaged statements in the table must fail with Damaged before it.
  std::expected<void, CommandError> accept_statement(const JobOptions&, std::string_view) override {
    return command_fail(CommandErrorKind::LegalRefused, "legal step reached");
  }
  // The Password kind marks headers whose key-derivation parameters were accepted. No key is
  // derived, so even the case that asks for 1 GiB costs nothing.
  std::expected<Decryption, CommandError> start_decryption(const JobOptions&, ByteReader&, std::span<const std::uint8_t>,
                                                            std::span<const std::uint8_t>) override {
    return command_fail(CommandErrorKind::Password, "password step reached");
  }
};

// One header image with the exact error expected from opening it. Kind and message are both
// compared, since several failures share a kind.
struct HeaderCase {
  const char* label;
  Bytes bytes;
  CommandErrorKind kind;
  std::string message;  // "{}" is the archive path
};

// Each image fails at a known check, and some also pin the order of the checks. "Version 4 before
// bad flags" has a wrong version and wrong flags, and the version must be the one reported.
TEST(ArchiveHeader, ReaderChecksInOrder) {
  // Twelve bytes: signature, version, flags, engine, reserved. Dropping the last one gives the "11
  // bytes" case, the longest input that still counts as too short.
  const Bytes good = kSignature + Bytes{3, 0, 0, 0};
  // Flag value 1 announces an encryption section directly after the fixed 12 bytes. The other
  // cases use 2 for a legal statement, 4 for a cover and 8 for a volume size; 16 is unknown.
  const Bytes enc_prefix = kSignature + Bytes{3, 1, 0, 0};
  // Builds a whole 47-byte encryption section: three 32-bit parameters plus 35 filler bytes in
  // place of salt and nonce prefix. The parameters are declared 32 bits wide so that le() deduces
  // four bytes for them. The "encryption section cut" case supplies 46 bytes, one too few.
  auto kdf = [](std::uint32_t mem, std::uint32_t passes, std::uint32_t lanes) {
    return le(mem) + le(passes) + le(lanes) + Bytes(35, 7);
  };
  const std::string kdf_bad = "archive header has invalid key-derivation parameters";
  const std::string password_step = "password step reached";
  // Limits are tested from both sides where a sentinel can show acceptance: 7 KiB for one lane
  // fails and 8 passes, 65,537 bytes of legal text fail and 65,536 pass. The oversized legal and
  // cover cases carry a length and no data, so expecting "damaged" rather than "truncated" also
  // requires the length to be judged before the body is read.
  const std::vector<HeaderCase> cases = {
      {"empty file", {}, CommandErrorKind::Damaged, "'{}' is not a valid .qob archive (file too short)."},
      {"11 bytes", Bytes(good.begin(), good.begin() + 11), CommandErrorKind::Damaged,
       "'{}' is not a valid .qob archive (file too short)."},
      {"bad signature", bytes_of("PK\x03\x04xxxxxxxx"), CommandErrorKind::Damaged, "'{}' is not a .qob archive (bad signature)."},
      {"version 0", kSignature + Bytes{0, 0, 0, 0}, CommandErrorKind::Fatal,
       "Unsupported archive version 0. This quobra understands version 3; please update quobra."},
      {"version 4 before bad flags", kSignature + Bytes{4, 99, 0, 0}, CommandErrorKind::Fatal,
       "Unsupported archive version 4. This quobra understands version 3; please update quobra."},
      {"flags 16", kSignature + Bytes{3, 16, 0, 0}, CommandErrorKind::Fatal, "Archive uses unknown features; please update quobra."},
      {"reserved 1", kSignature + Bytes{3, 0, 0, 1}, CommandErrorKind::Fatal, "Archive uses unknown features; please update quobra."},
      {"engine 3", kSignature + Bytes{3, 0, 3, 0}, CommandErrorKind::Fatal,
       "Archive uses an unknown compression method; please update quobra."},
      {"engine 2 in version 2", kSignature + Bytes{2, 0, 2, 0}, CommandErrorKind::Fatal,
       "Archive uses an unknown compression method; please update quobra."},
      {"encryption section cut", enc_prefix + Bytes(46, 1), CommandErrorKind::Damaged, "Archive header is truncated."},
      {"lanes 0", enc_prefix + kdf(64, 1, 0), CommandErrorKind::Damaged, kdf_bad},
      {"lanes 65", enc_prefix + kdf(65536, 1, 65), CommandErrorKind::Damaged, kdf_bad},
      {"passes 0", enc_prefix + kdf(64, 0, 1), CommandErrorKind::Damaged, kdf_bad},
      {"passes 65", enc_prefix + kdf(64, 65, 1), CommandErrorKind::Damaged, kdf_bad},
      {"memory 7 KiB, 1 lane", enc_prefix + kdf(7, 1, 1), CommandErrorKind::Damaged, kdf_bad},
      {"memory over 1 GiB", enc_prefix + kdf(1048577, 1, 1), CommandErrorKind::Damaged, kdf_bad},
      {"memory 8 KiB, 1 lane", enc_prefix + kdf(8, 1, 1), CommandErrorKind::Password, password_step},
      {"memory 1 GiB, 64 lanes", enc_prefix + kdf(1048576, 64, 64), CommandErrorKind::Password, password_step},
      {"legal length 0", kSignature + Bytes{3, 2, 0, 0} + le<std::uint32_t>(0), CommandErrorKind::Damaged,
       "The archive's legal statement is damaged."},
      {"legal 65,537", kSignature + Bytes{3, 2, 0, 0} + le<std::uint32_t>(65537), CommandErrorKind::Damaged,
       "The archive's legal statement is damaged."},
      {"legal not UTF-8", kSignature + Bytes{3, 2, 0, 0} + le<std::uint32_t>(2) + Bytes{0xC3, 0x28},
       CommandErrorKind::Damaged, "The archive's legal statement is damaged."},
      {"legal text cut", kSignature + Bytes{3, 2, 0, 0} + le<std::uint32_t>(10) + bytes_of("abc"), CommandErrorKind::Damaged,
       "Archive header is truncated."},
      {"legal 65,536 accepted", kSignature + Bytes{3, 2, 0, 0} + le<std::uint32_t>(65536) + Bytes(65536, 'a'),
       CommandErrorKind::LegalRefused, "legal step reached"},
      {"cover FF D8 only", kSignature + Bytes{3, 4, 0, 0} + le<std::uint32_t>(2) + Bytes{0xFF, 0xD8},
       CommandErrorKind::Damaged, "The archive's cover is damaged."},
      {"PNG cover of 7 bytes", kSignature + Bytes{3, 4, 0, 0} + le<std::uint32_t>(7) + Bytes{0x89, 'P', 'N', 'G', 13, 10, 26},
       CommandErrorKind::Damaged, "The archive's cover is damaged."},
      {"GIF cover", kSignature + Bytes{3, 4, 0, 0} + le<std::uint32_t>(6) + bytes_of("GIF89a"), CommandErrorKind::Damaged,
       "The archive's cover is damaged."},
      {"cover over 4 MiB", kSignature + Bytes{3, 4, 0, 0} + le<std::uint32_t>(4194305), CommandErrorKind::Damaged,
       "The archive's cover is damaged."},
      {"volume size 0", kSignature + Bytes{3, 8, 0, 0} + le<std::uint64_t>(0), CommandErrorKind::Damaged,
       "Archive header is damaged: its volume size is 0."},
      {"volume size cut", kSignature + Bytes{3, 8, 0, 0} + Bytes{1, 2, 3}, CommandErrorKind::Damaged,
       "Archive header is truncated."},
  };
  TempDir dir;
  SentinelSteps steps;
  // Every case rewrites the same file, so the images must not depend on one another. The label is
  // attached to the checks because the path cannot tell the cases apart.
  for (const auto& c : cases) {
    std::string path = dir / "h.qob";
    testing::write_file(path, c.bytes);
    // Injecting the steps keeps passwords, consoles and remembered acceptances out of this test. A
    // case that passes the header checks still ends in an error, provided it has an encryption or
    // legal section.
    auto reader = open_archive_with(quiet_options(path), steps);
    ASSERT_FALSE(reader) << c.label;
    std::string message = c.message;
    // Messages without a placeholder are compared as they are; otherwise the two characters "{}"
    // give way to the real path, known only at run time.
    if (auto at = message.find("{}"); at != std::string::npos) message.replace(at, 2, path);
    EXPECT_EQ(reader.error().message, message) << c.label;
    EXPECT_EQ(reader.error().kind, c.kind) << c.label;
  }
}

// The counterpart of the rejection table: versions 1 to 3 open with engines 0 and 1. The files
// hold just the 12 header bytes, so opening must not demand a payload.
TEST(ArchiveHeader, AcceptedHeadersOpenAndKeepTheirSections) {
  TempDir dir;
  for (std::uint8_t version : {1, 2, 3}) {
    for (std::uint8_t engine : {0, 1}) {
      testing::write_file(dir / "v.qob", kSignature + Bytes{version, 0, engine, 0});
      // The casts to int make the numbers readable on failure, as a std::uint8_t would be streamed
      // as a character.
      EXPECT_TRUE(open_archive(quiet_options(dir / "v.qob"))) << int(version) << "/" << int(engine);
    }
  }
  // Setting the two optional members is enough to raise their flags: 4 for the cover plus 8 for
  // the volume size gives the 12 expected below.
  ArchiveHeader header;
  header.cover = Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2};
  header.volume_size = 65536;
  Bytes bytes = encode_archive_header(header);
  // Sections follow in a fixed order, the cover with its 32-bit length first and the 64-bit volume
  // size after it, 30 bytes in total.
  EXPECT_EQ(bytes, (kSignature + Bytes{3, 12, 0, 0} + le<std::uint32_t>(6) + *header.cover + le<std::uint64_t>(65536)));
  testing::write_file(dir / "c.qob", bytes);
  auto reader = open_archive(quiet_options(dir / "c.qob"));
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->cover, header.cover);
  // The payload is empty: the first record read meets the end.
  auto record = read_entry_record((*reader)->payload());
  // This also shows that opening consumed both sections exactly. Had it left header bytes behind,
  // the record reader would have taken them for a record type instead of meeting the end.
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message, "Reading archive: unexpected end of archive (file truncated?)");
}

TEST(ArchiveHeader, MissingArchiveAndNotices) {
  TempDir dir;
  // A missing file is Fatal with its own message, unlike an empty file, which is Damaged.
  auto missing = open_archive(quiet_options(dir / "nope.qob"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CommandErrorKind::Fatal);
  EXPECT_EQ(missing.error().message, "Cannot open '" + (dir / "nope.qob") + "': file not found.");
  // Certain foreign signatures are recognised and get a notice of kind Fatal. Without that step
  // they would end as Damaged with "bad signature", like the unknown signature in the table above.
  testing::write_file(dir / "p.qob", bytes_of("QUOBRAX2 and more bytes"));
  auto package = open_archive(quiet_options(dir / "p.qob"));
  ASSERT_FALSE(package);
  EXPECT_EQ(package.error().kind, CommandErrorKind::Fatal);
  EXPECT_TRUE(package.error().message.starts_with("This is a Quobra package")) << package.error().message;
  testing::write_file(dir / "s.qob", bytes_of("TRESOLO1 and more bytes"));
  auto bank = open_archive(quiet_options(dir / "s.qob"));
  ASSERT_FALSE(bank);
  EXPECT_EQ(bank.error().kind, CommandErrorKind::Fatal);
  EXPECT_TRUE(bank.error().message.starts_with("This is a ")) << bank.error().message;
}



// Encodes a record through the real writer with fixed values; mode 0755 and size 9 are checked
// again in ReaderLimits. Pass with_size as false for type 2, whose records have no size field.
Bytes record(std::uint8_t type, const std::string& name, bool with_size) {
  VectorWriter w;
  EXPECT_TRUE(write_entry_record(w, type, name, 7, 0755, with_size ? std::optional<std::uint64_t>(9) : std::nullopt));
  return w.bytes;
}

TEST(EntryRecords, ReaderLimits) {
  struct Case {
    const char* label;
    Bytes bytes;
    std::string error;  // empty: accepted
  };
  // One over the longest accepted name. Nothing but the name follows, so the reader has to object
  // to the length itself and not to missing fields.
  Bytes long_name_header = Bytes{1} + le<std::uint16_t>(4097);
  // Each bad record is wrong in one respect. The non-UTF-8 name, for instance, is followed by 12
  // zero bytes, enough for mtime and mode, so that truncation cannot hide the encoding error. The
  // cut record has two of the eight mtime bytes.
  const std::vector<Case> cases = {
      {"name of 4096 bytes", record(1, std::string(4096, 'n'), true), ""},
      {"name of 4097 bytes", long_name_header + Bytes(4097, 'n'), "Archive is damaged (bad name length)."},
      {"empty name", record(2, "", false), ""},
      {"unknown type", Bytes{4, 0, 0}, "Archive is damaged (unknown record type)."},
      {"name not UTF-8", Bytes{2} + le<std::uint16_t>(1) + Bytes{0xFF} + Bytes(12, 0),
       "Archive is damaged (invalid file name encoding)."},
      {"cut inside the mtime", Bytes{2} + le<std::uint16_t>(1) + bytes_of("a") + Bytes{1, 2},
       "Reading archive: unexpected end of archive (file truncated?)"},
      {"filtered with parameters", record(3, "f", true) + Bytes{1, 2, 3, 0xA, 0xB, 0xC}, ""},
  };
  for (const auto& c : cases) {
    SpanReader in(c.bytes);
    auto got = read_entry_record(in);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << c.label << ": " << got.error().message;
      ASSERT_TRUE(std::holds_alternative<EntryRecord>(*got)) << c.label;
    } else {
      ASSERT_FALSE(got) << c.label;
      EXPECT_EQ(got.error().message, c.error) << c.label;
      EXPECT_EQ(got.error().kind, CommandErrorKind::Damaged) << c.label;
    }
  }
  // After the ordinary fields a type 3 record adds filter kind 1, method 2, a parameter count of 3
  // and then that many bytes, 0A 0B 0C. The table has already shown that these bytes are accepted,
  // so the result is unpacked without a check.
  const Bytes filtered_bytes = record(3, "f", true) + Bytes{1, 2, 3, 0xA, 0xB, 0xC};
  SpanReader filtered(filtered_bytes);
  auto f = std::get<EntryRecord>(*read_entry_record(filtered));
  ASSERT_TRUE(f.filter);
  EXPECT_EQ(f.filter->kind, 1);
  EXPECT_EQ(f.filter->method, 2);
  EXPECT_EQ(f.filter->params, (Bytes{0xA, 0xB, 0xC}));
  EXPECT_EQ(f.size, 9u);
  EXPECT_EQ(f.mode, 0755u);
}

// A stored archive built by hand: header, the records given, end record.
std::string stored_archive(const TempDir& dir, const Bytes& records, const Bytes& tail = {}) {
  // The name is fixed, so a second call with the same folder replaces the earlier archive. Open
  // and finish with one before building the next.
  std::string path = dir / "s.qob";
  testing::write_file(path, kSignature + Bytes{3, 0, 0, 0} + records + tail);
  return path;
}

TEST(SkippingEntries, ChecksPlainCrcAndNotFilteredCrc) {
  TempDir dir;
  // Ends right after the data, leaving the CRC for the cases to add. The fields are name "p", zero
  // mtime and mode, and size 3.
  const Bytes plain = Bytes{1} + le<std::uint16_t>(1) + bytes_of("p") + le<std::uint64_t>(0) + le<std::uint32_t>(0) +
                      le<std::uint64_t>(3) + bytes_of("hi\n");
  // The size field says 2, then come filter kind 3, method 2 and no parameters. The data is stored
  // as length-prefixed blocks: length 2, "ab", and a zero length that ends the list. The walker
  // has to follow these lengths to find the CRC.
  const Bytes filtered = Bytes{3} + le<std::uint16_t>(1) + bytes_of("f") + le<std::uint64_t>(0) + le<std::uint32_t>(0) +
                         le<std::uint64_t>(2) + Bytes{3, 2, 0} + le<std::uint32_t>(2) + bytes_of("ab") + le<std::uint32_t>(0);
  struct Case {
    const char* label;
    Bytes records;
    std::string error;
  };
  // The altered case swaps the final newline for "!", so the size still fits and the CRC alone can
  // reveal it. None of the archives has an end record, because skipping one entry must not read
  // past its CRC.
  const std::vector<Case> cases = {
      {"plain, right CRC", plain + le<std::uint32_t>(0xED6F7A7A), ""},
      {"plain, altered data", Bytes(plain.begin(), plain.end() - 1) + bytes_of("!") + le<std::uint32_t>(0xED6F7A7A),
       "CRC mismatch in 'p': archive is damaged."},
      {"plain, cut in the data", Bytes(plain.begin(), plain.end() - 1), "Unexpected end of archive (file truncated?)."},
      {"filtered, wrong CRC is not compared", filtered + le<std::uint32_t>(0x12345678), ""},
  };
  for (const auto& c : cases) {
    auto reader = open_archive(quiet_options(stored_archive(dir, c.records)));
    ASSERT_TRUE(reader) << c.label;
    EntryWalker walker(**reader);
    auto next = walker.next();
    // Two conditions are needed: the call succeeded, and the pointer it holds is not null. A null
    // pointer would mean the end record.
    ASSERT_TRUE(next && *next) << c.label;
    auto skipped = walker.skip_data();
    if (c.error.empty()) {
      EXPECT_TRUE(skipped) << c.label << ": " << skipped.error().message;
    } else {
      ASSERT_FALSE(skipped) << c.label;
      EXPECT_EQ(skipped.error().message, c.error) << c.label;
      EXPECT_EQ(skipped.error().kind, CommandErrorKind::Damaged) << c.label;
    }
  }
}

// The listings judge a mismatch themselves: the walk reports both CRCs and
// goes on at the next record.
TEST(SkippingEntries, UncheckedSkipReportsBothCrcsAndWalksOn) {
  TempDir dir;
  const Bytes altered = Bytes{1} + le<std::uint16_t>(1) + bytes_of("p") + le<std::uint64_t>(0) +
                        le<std::uint32_t>(0) + le<std::uint64_t>(3) + bytes_of("hi!") + le<std::uint32_t>(0xED6F7A7A);
  const Bytes filtered = Bytes{3} + le<std::uint16_t>(1) + bytes_of("f") + le<std::uint64_t>(0) + le<std::uint32_t>(0) +
                         le<std::uint64_t>(2) + Bytes{3, 2, 0} + le<std::uint32_t>(2) + bytes_of("ab") + le<std::uint32_t>(0) +
                         le<std::uint32_t>(0x12345678);
  // The end record states 2 entries, matching the two before it, which finish() and end_count()
  // look at further down.
  auto reader = open_archive(quiet_options(stored_archive(dir, altered + filtered + Bytes{0} + le<std::uint64_t>(2))));
  ASSERT_TRUE(reader);
  EntryWalker walker(**reader);
  auto first = walker.next();
  ASSERT_TRUE(first && *first);
  // The same damage makes skip_data() fail in the test above. Here the call succeeds and leaves
  // the verdict to the caller through mismatched().
  auto plain = walker.skip_data_unchecked();
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(plain->stored_crc, 0xED6F7A7Au);
  EXPECT_TRUE(plain->mismatched());
  // Finding "f" proves that the first skip consumed the data and all four CRC bytes; one byte off,
  // and the next record type would be wrong.
  auto second = walker.next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->name, "f");
  auto drained = walker.skip_data_unchecked();
  ASSERT_TRUE(drained) << drained.error().message;
  EXPECT_EQ(drained->stored_crc, 0x12345678u);
  // For a filtered entry no CRC is computed during the skip, so data_crc is empty and must be
  // tested before use.
  EXPECT_FALSE(drained->data_crc);
  auto end = walker.next();
  ASSERT_TRUE(end) << end.error().message;
  // A null entry inside a successful result signals the end, and the count from the end record is
  // available from then on.
  EXPECT_EQ(*end, nullptr);
  EXPECT_EQ(walker.end_count(), 2u);
  EXPECT_TRUE(walker.finish());
}

TEST(SkippingEntries, BytesAfterTheEndOfAStoredArchiveAreIgnored) {
  TempDir dir;
  // An empty archive with a count of 0 and extra bytes behind its end record. In an encrypted
  // archive appended bytes are an error; a stored, unencrypted one tolerates them.
  auto reader = open_archive(quiet_options(stored_archive(dir, Bytes{0} + le<std::uint64_t>(0), bytes_of("trailing junk"))));
  ASSERT_TRUE(reader);
  auto end = read_entry_record((*reader)->payload());
  ASSERT_TRUE(end);
  EXPECT_TRUE(std::holds_alternative<EndRecord>(*end));
  EXPECT_TRUE(verify_archive_end(**reader));
}

}  // namespace
}  // namespace quobra
