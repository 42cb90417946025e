/*
 * Checks the gzip decoder and the one-entry listing against the real command-line programs. Each
 * test builds its inputs with gzip, pigz or tar in a scratch directory, then feeds the bytes from
 * memory through decode(), or lists them through open_foreign_archive or list_gzip_archive.
 * Damaged inputs are made by editing the bytes of a sound file, so the one changed part is what
 * must be noticed. The programs named by require_program have to be there before the shell lines
 * run.
 */
#include "foreign/gzip_reader.h"

#include <gtest/gtest.h>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_test_support.h"
#include "foreign/tar_reader.h"

namespace quobra {
namespace {

using namespace testing_support;

// Everything the decoder yields, or the error it ends with.
std::expected<std::string, IoError> decode(const std::vector<std::uint8_t>& bytes) {
  auto reader = open_gzip_reader(std::make_unique<OwningFileReader>(std::make_unique<MemoryForeignFile>(bytes)));
  std::string out;
  std::vector<std::uint8_t> buffer(8192);
  for (;;) {
    auto got = reader->read(buffer);
    if (!got) return std::unexpected(got.error());
    // A read of zero bytes is the end of the data. An error at any point drops what was collected
    // so far, so a caller gets the whole data or nothing.
    if (*got == 0) return out;
    out.append(reinterpret_cast<char*>(buffer.data()), *got);
  }
}

// The member header with an FNAME field put in (gzip -n leaves it out).
std::vector<std::uint8_t> with_stored_name(std::vector<std::uint8_t> bytes, std::string_view name) {
  // Sets the FNAME flag bit in byte 3 and puts the zero-ended name right after the fixed 10-byte
  // header. This holds only for a member without other optional fields. The trailer needs no
  // change, since its CRC covers the unpacked data and not the header.
  bytes[3] |= 0x08;
  std::vector<std::uint8_t> field(name.begin(), name.end());
  field.push_back(0);
  bytes.insert(bytes.begin() + 10, field.begin(), field.end());
  return bytes;
}

TEST(GzipReader, DecodesWhatGzipAndPigzWrite) {
  for (auto program : {"gzip", "pigz"}) require_program(program);
  ScratchDir dir;
  std::string text;
  // At least two bytes a line make over 100,000 bytes, so decode() has to go round its 8192-byte
  // buffer many times.
  for (int i = 0; i < 50000; ++i) text += std::to_string(i * 7919 % 10007) + "\n";
  write_file(dir / "data.txt", text);
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && gzip -9 -c data.txt > a.gz && pigz -c data.txt > b.gz && "
                      "gzip -n -c data.txt > nameless.txt.gz && gzip -c data.txt > renamed.gz && "
                      "cat a.gz nameless.txt.gz > two.gz")
                .status,
            0);
  struct Case { std::string file, name; };
  const Case cases[] = {
      {"a.gz", "data.txt"},             // the stored name
      {"b.gz", "data.txt"},
      {"renamed.gz", "data.txt"},       // the stored name, not the archive's
      {"nameless.txt.gz", "nameless.txt"},  // no stored name: the archive's without ".gz"
      {"two.gz", "data.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto listed = open_foreign_archive(dir / c.file);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(listed->kind, ForeignKind::Gzip);
    ASSERT_EQ(listed->entries.size(), 1u);
    const ForeignEntry& e = listed->entries[0];
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.mode, 0644u);
    EXPECT_EQ(e.mtime, 0);
    auto data = decode(read_file(dir / c.file));
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(*data, c.file == "two.gz" ? text + text : text);  // both members, one after the other
    // The size comes from the last trailer, which for two.gz covers one of the two copies of the
    // text, so it is not compared with the data there.
    if (c.file != "two.gz") {
      EXPECT_EQ(e.size, text.size());
    }
  }
}

// Several members give their data one after another, each checked, as
// gzip -dc reads them; zero bytes after the last are padding, anything else
// there is damage.
TEST(GzipReader, MembersFollowOneAnother) {
  require_program("gzip");
  ScratchDir dir;
  std::string big;
  for (int i = 0; i < 40000; ++i) big += std::to_string(i * 7919 % 10007) + "\n";
  write_file(dir / "first", "first\n");
  write_file(dir / "second", "second\n");
  write_file(dir / "big", big);
  write_file(dir / "empty", "");
  ASSERT_EQ(
      run_shell("cd " + sh_quote(dir.path()) + " && for f in first second big empty; do gzip -n -c $f > $f.gz; done")
          .status,
      0);
  const auto first = read_file(dir / "first.gz");
  const auto second = read_file(dir / "second.gz");
  const auto big_gz = read_file(dir / "big.gz");
  const auto empty = read_file(dir / "empty.gz");
  auto joined = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) append(out, p);
    return out;
  };
  // Flips one bit in a copy, counted from the end, where a member has four CRC bytes and then four
  // length bytes, lowest first. So 8 hits the first CRC byte and 1 the highest length byte.
  // `from_end` must lie between 1 and the size.
  auto changed = [](std::vector<std::uint8_t> bytes, std::size_t from_end) {
    bytes[bytes.size() - from_end] ^= 1;
    return bytes;
  };
  const std::vector<std::uint8_t> zeros(3000, 0);
  // gzip's own verdict is the oracle: status 0 for a sound file, 1 for an
  // error, 2 for a warning (trailing garbage ignored: the data before it
  // stands, here as there).
  enum Verdict { kSound = 0, kDamaged = 1, kTrailingIgnored = 2 };
  struct Case {
    std::string label;
    std::vector<std::uint8_t> bytes;
    Verdict verdict;
  };
  // "second cut" leaves five of the eight trailer bytes. "not a gzip header" has the right two
  // magic bytes but a compression method other than 8, so it counts as a broken member and not as
  // garbage.
  const Case cases[] = {
      {"two", joined({first, second}), kSound},
      {"big between", joined({first, big_gz, second}), kSound},
      {"empty member", joined({first, empty, second}), kSound},
      {"zero padding", joined({first, second, zeros}), kSound},
      {"second crc", joined({first, changed(second, 8)}), kDamaged},
      {"second length", joined({first, changed(second, 1)}), kDamaged},
      {"second cut", joined({first, std::vector<std::uint8_t>(second.begin(), second.end() - 3)}), kDamaged},
      {"not a gzip header", joined({first, {0x1f, 0x8b, 0x63, 0, 0, 0, 0, 0, 0, 3}}), kDamaged},
      {"lone magic byte", joined({first, {0x1f}}), kDamaged},
      {"garbage", joined({first, second, {'x', 'y', 'z'}}), kTrailingIgnored},
      {"garbage after zeros", joined({first, zeros, {'x'}}), kTrailingIgnored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    save(dir / "case.gz", c.bytes);
    // Holds the table itself to gzip's exit status, so a wrong verdict in a row shows up apart
    // from a decoder failure.
    EXPECT_EQ(run_shell("gzip -t " + sh_quote(dir / "case.gz") + " 2>/dev/null").status, c.verdict);
    auto data = decode(c.bytes);
    // Only kDamaged must end in an error; rows with either other verdict must decode to the same
    // bytes that gzip -dc prints.
    if (c.verdict == kDamaged) {
      EXPECT_FALSE(data);
      continue;
    }
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(*data, run_shell("gzip -dc " + sh_quote(dir / "case.gz") + " 2>/dev/null").out);
  }
}

TEST(GzipReader, StoredNamesAndShortFiles) {
  require_program("gzip");
  ScratchDir dir;
  write_file(dir / "x", "payload");
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && gzip -n -c x > x.gz").status, 0);
  const auto plain = read_file(dir / "x.gz");
  struct Case { std::string stored, archive, name; };
  // Both kinds of slash separate path components, and only the last component is kept, so
  // "../../evil" cannot lead out of a folder. The ".GZ" row shows that the suffix is dropped
  // whatever its case.
  const Case cases[] = {
      {"dir/inner.txt", "a.gz", "inner.txt"},
      {"win\\path\\file.txt", "b.gz", "file.txt"},
      {"folder/", "fallback.txt.GZ", "fallback.txt"},  // nothing after the slash: the archive's name
      {"../../evil", "c.gz", "evil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto bytes = with_stored_name(plain, c.stored);
    MemoryForeignFile file(bytes);
    auto entries = list_gzip_archive(file, dir / c.archive);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_EQ(entries->at(0).name, c.name);
    // The 7 bytes of "payload", still found because the added name leaves the trailer at the
    // file's end.
    EXPECT_EQ(entries->at(0).size, 7u);
    auto data = decode(bytes);
    ASSERT_TRUE(data) << data.error().message();
    EXPECT_EQ(*data, "payload");
  }
  // A 10-byte header and an 8-byte trailer already make 18 bytes, so 17 cannot hold a member.
  MemoryForeignFile tiny(std::vector<std::uint8_t>(plain.begin(), plain.begin() + 17));
  auto refused = list_gzip_archive(tiny, "t.gz");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CommandErrorKind::Damaged);
  EXPECT_EQ(refused.error().message, "This GZIP file is too short: it is empty or damaged.");
}

TEST(GzipReader, DamageIsAReadError) {
  require_program("gzip");
  ScratchDir dir;
  std::string text(100000, 'z');
  for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  write_file(dir / "d", text);
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && gzip -n -c d > d.gz").status, 0);
  const auto good = read_file(dir / "d.gz");
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  // The compressed data is complete here and only the check values are gone; that must still be an
  // error.
  auto no_trailer = std::vector<std::uint8_t>(good.begin(), good.end() - 8);
  auto bad_crc = good;
  bad_crc[bad_crc.size() - 8] ^= 1;
  auto bad_length = good;
  bad_length[bad_length.size() - 1] ^= 1;
  auto bad_data = good;
  // A change inside the compressed data may break the decoding itself or only give other bytes; in
  // the second case the trailer check has to catch it.
  bad_data[good.size() / 2] ^= 0x55;
  struct Case { std::string label; std::vector<std::uint8_t> bytes; };
  const Case cases[] = {{"truncated", truncated}, {"no trailer", no_trailer}, {"crc", bad_crc},
                        {"length", bad_length}, {"data", bad_data}};
  for (const auto& c : cases) {
    auto data = decode(c.bytes);
    EXPECT_FALSE(data && *data == text) << c.label;
    EXPECT_FALSE(data) << c.label;
  }
  // Through the TAR.GZ chain a truncated stream is a damaged archive.
  require_program("tar");
  // Random bytes hardly shrink, so the cut at 50,000 bytes falls within the data of r. The listing
  // meets it while skipping that data to reach the next header.
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) +
                      " && head -c 200000 /dev/urandom > r && tar -czf t.tar.gz r && head -c 50000 t.tar.gz > cut.tar.gz")
                .status,
            0);
  auto listed = open_foreign_archive(dir / "cut.tar.gz");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, CommandErrorKind::Damaged) << listed.error().message;
}

}  // namespace
}  // namespace quobra
