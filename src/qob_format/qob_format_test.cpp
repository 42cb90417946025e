/*
 * Checks the archive header and entry record readers against their writers, and pins the exact
 * error for many kinds of malformed input. The round-trip tests encode values, read them back and
 * compare both the fields and the reader's position, so a reader that takes too few or too many
 * bytes fails. The refusal tests run tables of bad bytes and compare the error's kind and its full
 * message, so a change of wording in a reader needs the same change here.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "qob_format/archive_header_reader.h"
#include "qob_format/archive_header_writer.h"
#include "qob_format/entry_record_reader.h"
#include "qob_format/entry_record_writer.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;

ArchiveHeader full_header() {
  ArchiveHeader header;
  header.encrypted = true;
  header.engine = PayloadEngine::Blocks;
  header.kdf_memory_kib = 65536;
  header.kdf_passes = 3;
  header.kdf_lanes = 4;
  // The salt counts up from 1 and the nonce prefix from 0xA0, so a byte lost, shifted or swapped
  // between the two fields shows in the comparison.
  for (std::size_t i = 0; i < header.salt.size(); ++i) header.salt[i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t i = 0; i < header.nonce_prefix.size(); ++i) header.nonce_prefix[i] = static_cast<std::uint8_t>(0xA0 + i);
  // Ten bytes but nine characters, as the last letter takes two bytes in UTF-8; a length counted
  // in characters would cut the text.
  header.legal_text = "Read me \xC3\xA9";
  // The first eight bytes are the PNG signature, needed because the reader refuses a cover that is
  // neither JPEG nor PNG.
  header.cover = Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  header.volume_size = 1u << 20;
  return header;
}

// Plays the caller's key-derivation check, which the reader takes as a callback. It ignores memory
// and passes and refuses fewer than 2 lanes, so the 4 lanes of full_header pass and the table case
// with 1 lane fails.
std::expected<void, std::string> refuse_few_lanes(std::uint32_t, std::uint32_t, std::uint32_t lanes) {
  if (lanes < 2) return std::unexpected(std::string("archive header has invalid key-derivation parameters"));
  return {};
}

TEST(ArchiveHeaderReader, ReadsBackWhatTheWriterWrote) {
  ArchiveHeader plain;
  plain.engine = PayloadEngine::ZstdStream;
  for (const ArchiveHeader& header : {ArchiveHeader{}, plain, full_header()}) {
    Bytes bytes = encode_archive_header(header);
    const std::size_t header_size = bytes.size();
    bytes.push_back(0x5A);  // the payload's first byte
    SpanReader in(bytes, 3);
    auto fixed = read_fixed_header(in, "a.qob");
    ASSERT_TRUE(fixed);
    auto decoded = read_archive_header(*fixed, in, "a.qob", refuse_few_lanes);
    ASSERT_TRUE(decoded) << decoded.error().message;
    // The payload byte added above must still be unread, since the caller goes on from this
    // position to decode the payload.
    EXPECT_EQ(in.position(), header_size);
    EXPECT_EQ(decoded->bytes, Bytes(bytes.begin(), bytes.end() - 1));
    EXPECT_EQ(decoded->version, kFormatVersion);
    // Encoding the result again also covers the engine and the key-derivation numbers, which are
    // not compared one by one below.
    EXPECT_EQ(encode_archive_header(decoded->header), decoded->bytes);
    EXPECT_EQ(decoded->header.legal_text, header.legal_text);
    EXPECT_EQ(decoded->header.cover, header.cover);
    EXPECT_EQ(decoded->header.volume_size, header.volume_size);
    EXPECT_EQ(decoded->header.salt, header.salt);
    EXPECT_EQ(decoded->header.nonce_prefix, header.nonce_prefix);
  }
}

// Header bytes, and what reading them says.
struct HeaderRefusal {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture; each builds its bytes
  // when its case runs.
  Bytes (*bytes)();
  CommandErrorKind kind;
  std::string message;
};

// Overwrites the flags at offset 9, after the 8 signature bytes and the version, and appends the
// sections at offset 12, where the fixed part ends. This relies on a default header having no
// sections of its own.
Bytes with_flags(std::uint8_t flags, Bytes sections) {
  Bytes bytes = encode_archive_header({});
  bytes[9] = flags;
  bytes.insert(bytes.end(), sections.begin(), sections.end());
  return bytes;
}
// Writes n as given, whatever the size of the body, so a case can announce 9 bytes and supply only
// 1.
Bytes with_length(std::uint32_t n, Bytes body) {
  Bytes bytes;
  put_le<std::uint32_t>(bytes, n);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

TEST(ArchiveHeaderReader, RefusesWithTheMessageUsersSee) {
  const std::string unsupported = "Archive uses unknown features; please update quobra.";
  const HeaderRefusal cases[] = {
      {"five bytes", [] { return Bytes(5, 0x89); }, CommandErrorKind::Damaged,
       "'a.qob' is not a valid .qob archive (file too short)."},
      {"bad signature", [] { return Bytes(12, 'Z'); }, CommandErrorKind::Damaged,
       "'a.qob' is not a .qob archive (bad signature)."},
      {"version 0", [] { auto b = encode_archive_header({}); b[8] = 0; return b; }, CommandErrorKind::Fatal,
       "Unsupported archive version 0. This quobra understands version 3; please update quobra."},
      {"version 4", [] { auto b = encode_archive_header({}); b[8] = 4; return b; }, CommandErrorKind::Fatal,
       "Unsupported archive version 4. This quobra understands version 3; please update quobra."},
      {"unknown flag", [] { return with_flags(16, {}); }, CommandErrorKind::Fatal, unsupported},
      {"reserved byte", [] { auto b = encode_archive_header({}); b[11] = 1; return b; }, CommandErrorKind::Fatal,
       unsupported},
      {"engine 3", [] { auto b = encode_archive_header({}); b[10] = 3; return b; }, CommandErrorKind::Fatal,
       "Archive uses an unknown compression method; please update quobra."},
      {"engine 2 in version 2", [] { auto b = encode_archive_header({}); b[8] = 2; b[10] = 2; return b; },
       CommandErrorKind::Fatal, "Archive uses an unknown compression method; please update quobra."},
      {"short encryption section", [] { return with_flags(kFlagEncrypted, Bytes(46, 1)); },
       CommandErrorKind::Damaged, "Archive header is truncated."},
      {"key derivation refused before a truncated statement",
       [] {
         // The single lane makes the callback refuse, while the legal flag set next announces a
         // section that is not there. If the reader went on to the statement first, the error
         // would be a truncated header, so this case fixes the order of the two checks.
         auto b = encode_archive_header({.encrypted = true, .kdf_memory_kib = 64, .kdf_passes = 1, .kdf_lanes = 1});
         b[9] |= kFlagLegal;
         return b;
       },
       CommandErrorKind::Damaged, "archive header has invalid key-derivation parameters"},
      {"empty statement", [] { return with_flags(kFlagLegal, with_length(0, {})); }, CommandErrorKind::Damaged,
       "The archive's legal statement is damaged."},
      {"statement over 64 KiB", [] { return with_flags(kFlagLegal, with_length(kMaxLegalLength + 1, {})); },
       CommandErrorKind::Damaged, "The archive's legal statement is damaged."},
      {"statement not UTF-8", [] { return with_flags(kFlagLegal, with_length(2, {0xC3, 0x28})); },
       CommandErrorKind::Damaged, "The archive's legal statement is damaged."},
      {"statement cut short", [] { return with_flags(kFlagLegal, with_length(9, {'a'})); },
       CommandErrorKind::Damaged, "Archive header is truncated."},
      {"cover neither JPEG nor PNG", [] { return with_flags(kFlagCover, with_length(4, {'G', 'I', 'F', '8'})); },
       CommandErrorKind::Damaged, "The archive's cover is damaged."},
      {"empty cover", [] { return with_flags(kFlagCover, with_length(0, {})); }, CommandErrorKind::Damaged,
       "The archive's cover is damaged."},
      {"cover over 4 MiB", [] { return with_flags(kFlagCover, with_length(kMaxCoverLength + 1, {})); },
       CommandErrorKind::Damaged, "The archive's cover is damaged."},
      {"volume size 0", [] { return with_flags(kFlagVolumeSize, Bytes(8, 0)); }, CommandErrorKind::Damaged,
       "Archive header is damaged: its volume size is 0."},
      {"volume size cut short", [] { return with_flags(kFlagVolumeSize, Bytes(7, 1)); }, CommandErrorKind::Damaged,
       "Archive header is truncated."},
  };
  for (const HeaderRefusal& c : cases) {
    auto decoded = decode_archive_header(c.bytes(), "a.qob", refuse_few_lanes);
    ASSERT_FALSE(decoded) << c.what;
    EXPECT_EQ(decoded.error().kind, c.kind) << c.what;
    EXPECT_EQ(decoded.error().message, c.message) << c.what;
  }
}

TEST(EntryRecordReader, ReadsBackEveryKindOfRecord) {
  // No data or CRC is written between the records, so the reader can be asked for the next one
  // straight away.
  VectorWriter out;
  ASSERT_TRUE(write_entry_record(out, kRecordFolder, "docs/", 1700000000, 0755, std::nullopt));
  ASSERT_TRUE(write_entry_record(out, kRecordFile, "docs/a.txt", 1700000001, 0644, 12));
  ASSERT_TRUE(write_entry_record(out, kRecordFiltered, "\xC3\xA9t\xC3\xA9.wav", 5, 0600, 80044));
  // The writer's record stops at the size, so the filter part is added by hand; the third byte, 2,
  // is the number of parameter bytes that follow it.
  for (std::uint8_t b : {1, 2, 2, 0xAB, 0xCD}) out.bytes.push_back(b);  // kind, method, two parameters
  ASSERT_TRUE(write_end_record(out, 3));

  SpanReader in(out.bytes, 5);
  std::vector<EntryRecord> records;
  std::uint64_t count = 0;
  for (;;) {
    auto next = read_entry_record(in);
    ASSERT_TRUE(next) << next.error().message;
    if (auto* end = std::get_if<EndRecord>(&*next)) {
      count = end->count;
      break;
    }
    records.push_back(std::get<EntryRecord>(*next));
  }
  EXPECT_EQ(in.position(), out.bytes.size());
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[0].is_folder);
  EXPECT_EQ(records[0].name, "docs/");
  EXPECT_EQ(records[0].mode, 0755u);
  EXPECT_EQ(records[1].name, "docs/a.txt");
  EXPECT_EQ(records[1].size, 12u);
  EXPECT_EQ(records[1].mtime, 1700000001u);
  EXPECT_FALSE(records[1].filter);
  ASSERT_TRUE(records[2].filter);
  EXPECT_EQ(records[2].size, 80044u);
  EXPECT_EQ(records[2].filter->kind, 1);
  EXPECT_EQ(records[2].filter->method, 2);
  EXPECT_EQ(records[2].filter->params, (Bytes{0xAB, 0xCD}));
}

TEST(EntryRecordReader, RefusesDamagedRecords) {
  // The 20 zero bytes after the name leave room for mtime (8), mode (4) and size (8), so a refusal
  // comes from the name and not from a short record. With a length of 4097 and no name, only those
  // 20 bytes follow, so the length has to be refused before the name is read.
  auto record_with_name = [](std::uint16_t length, Bytes name) {
    Bytes bytes{kRecordFile};
    put_le<std::uint16_t>(bytes, length);
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.resize(bytes.size() + 20);
    return bytes;
  };
  const struct {
    const char* what;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"unknown type", {4, 0, 0}, "Archive is damaged (unknown record type)."},
      {"name over 4096 bytes", record_with_name(4097, {}), "Archive is damaged (bad name length)."},
      {"name not UTF-8", record_with_name(2, {0xC3, 0x28}), "Archive is damaged (invalid file name encoding)."},
      {"end record cut short", {0, 1, 2}, "Reading archive: unexpected end of archive (file truncated?)"},
      {"name cut short", {kRecordFolder, 9, 0, 'a'}, "Reading archive: unexpected end of archive (file truncated?)"},
  };
  for (const auto& c : cases) {
    SpanReader in(c.bytes);
    auto next = read_entry_record(in);
    ASSERT_FALSE(next) << c.what;
    EXPECT_EQ(next.error().kind, CommandErrorKind::Damaged) << c.what;
    EXPECT_EQ(next.error().message, c.message) << c.what;
  }
}

}  // namespace
}  // namespace quobra
