/*
 * Pins down how an archive's kind follows from its first bytes and its name, along with the
 * number, checksum, name and signature rules around that decision. Tests mostly run a table of
 * inputs through functions that take bytes or text directly, so a new case is usually one more
 * row. Real files appear where reading itself matters: a folder, a missing path, a named pipe, and
 * output of the peer compressors.
 */
#include "foreign/foreign_kind.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foreign/foreign_test_support.h"
#include "util/pipe_probe_for_tests.h"

namespace quobra {
namespace {

using namespace testing_support;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Leaves out the "ustar" magic, so only the checksum can mark this block as TAR.
std::vector<std::uint8_t> old_style_tar_block() {
  return tar_header("old.txt", '0', 3, 0, {}, false);
}

TEST(ForeignKind, DetectsByContentThenName) {
  auto native = bytes_of(std::string_view("\x89QOB\r\n\x1A\n", 8));
  auto package = bytes_of("QUOBRAX2rest");
  // 300 bytes reach past the magic at offsets 257 to 261 but fall short of a whole block, so the
  // magic alone must not decide.
  auto ustar_short = std::vector<std::uint8_t>(300, 0);
  std::memcpy(&ustar_short[257], "ustar", 5);
  auto ustar_full = tar_header("a.txt");
  auto old_style = old_style_tar_block();
  auto zero_first = old_style;
  zero_first[0] = 0;  // a NUL first byte needs "ustar" to count as TAR
  // Turning 'o' (111) into 'X' (88) lowers the byte sum by 23 while the stored checksum stays as
  // it was.
  auto bad_sum = old_style;
  bad_sum[0] = 'X';
  auto zero_sum = old_style;
  std::memcpy(&zero_sum[148], "0000000", 8);

  struct Case { std::vector<std::uint8_t> head; std::string path; ForeignKind kind; };
  // Content outranks the name, so a native signature wins over ".zip". The gzip signature cannot
  // tell a packed TAR from a single packed file; there the name splits them, and an ending that
  // says nothing, as in data.bin, counts as TAR.GZ.
  const Case cases[] = {
      {native, "backup.zip", ForeignKind::None},
      {package, "x.tar", ForeignKind::None},
      {bytes_of("PK\x03\x04"), "a.bin", ForeignKind::Zip},
      {bytes_of("PK\x05\x06"), "a", ForeignKind::Zip},
      {bytes_of("PK\x07\x08"), "a", ForeignKind::Zip},
      {bytes_of("PK\x01\x02"), "a", ForeignKind::None},
      {bytes_of("\x1F\x8B\x08"), "data.gz", ForeignKind::Gzip},
      {bytes_of("\x1F\x8B\x08"), "dir/DATA.GZ", ForeignKind::Gzip},
      {bytes_of("\x1F\x8B\x08"), "data.tar.gz", ForeignKind::TarGz},
      {bytes_of("\x1F\x8B\x08"), "DATA.TGZ", ForeignKind::TarGz},
      {bytes_of("\x1F\x8B\x08"), "data.bin", ForeignKind::TarGz},
      {bytes_of("\x1F\x8B\x08"), "dir/.gz", ForeignKind::TarGz},  // a leading dot is no extension
      {ustar_short, "short.bin", ForeignKind::None},               // below 512 bytes the name decides
      {ustar_short, "short.tar", ForeignKind::Tar},
      {ustar_full, "noext", ForeignKind::Tar},
      {old_style, "noext", ForeignKind::Tar},
      {zero_first, "noext", ForeignKind::None},
      {bad_sum, "noext", ForeignKind::None},
      {zero_sum, "noext", ForeignKind::None},
      {{}, "photos.zip", ForeignKind::Zip},  // an empty file gets its name's kind
      {bytes_of("hello"), "photos.zip", ForeignKind::Zip},
      {{}, "notes.txt", ForeignKind::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detect_foreign_kind_from_head(c.head, c.path), c.kind) << c.path;
}

TEST(ForeignKind, DetectsFromFilesAndNeverFails) {
  ScratchDir dir;
  write_file(dir / "backup.zip", std::string_view("\x89QOB\r\n\x1A\nxxxxxxxx", 16));
  // Empty but readable, so the name decides; missing.zip below cannot be opened and gives None
  // despite its name.
  write_file(dir / "a.tar", "");
  EXPECT_EQ(detect_foreign_kind(dir / "backup.zip"), ForeignKind::None);
  EXPECT_EQ(detect_foreign_kind(dir / "a.tar"), ForeignKind::Tar);
  EXPECT_EQ(detect_foreign_kind(dir / "missing.zip"), ForeignKind::None);
  EXPECT_EQ(detect_foreign_kind(dir.path()), ForeignKind::None);  // a folder cannot be read
  // A named pipe is no archive, whatever its name, and is never waited on.
  const std::string pipe = dir / "pipe.zip";
  ASSERT_TRUE(testing::make_named_pipe(pipe));
  // Starts as a wrong answer, so the None expected below has to come from the call inside the
  // probe.
  ForeignKind kind = ForeignKind::Zip;
  EXPECT_TRUE(testing::returns_without_a_writer(pipe, [&] { kind = detect_foreign_kind(pipe); }));
  EXPECT_EQ(kind, ForeignKind::None);
}

TEST(ForeignKind, GuessesFromName) {
  struct Case { std::string_view name; ForeignKind kind; };
  const Case cases[] = {
      {"a.tgz", ForeignKind::TarGz}, {"A.TAR.GZ", ForeignKind::TarGz}, {".tgz", ForeignKind::TarGz},
      {"a.gz", ForeignKind::Gzip},   {"gz", ForeignKind::Gzip},        {"tar", ForeignKind::Tar},
      {"zip", ForeignKind::Zip},     {"b.JAR", ForeignKind::Zip},      {"c.epub", ForeignKind::Zip},
      {"d.nupkg", ForeignKind::Zip}, {"e.whl", ForeignKind::Zip},      {"f.tar", ForeignKind::Tar},
      {"name.", ForeignKind::None},  {"a.zip.txt", ForeignKind::None}, {"", ForeignKind::None},
  };
  for (const auto& c : cases) EXPECT_EQ(guess_foreign_kind_from_name(c.name), c.kind) << c.name;
}

TEST(ForeignKind, ParsesTarNumbers) {
  struct Case { std::string field; std::uint64_t value; };
  // The largest octal value is a 1 and 21 sevens, 1 + 63 = 64 bits; a 2 and 21 zeros is 2^64 and
  // gives 0. In base-256 the top bit marks the form and the next one the sign, so 0xC0 starts a
  // negative number.
  const Case cases[] = {
      {"0000644", 0644},
      {" 17 \0xx", 017},
      {"+10", 8},
      {"", 0},
      {std::string("\0" "777", 4), 0},
      {"+", 0},
      {"-", 0},
      {"-5", 0},
      {"128", 0},  // '8' is no octal digit
      {"1777777777777777777777", UINT64_MAX},
      {"2000000000000000000000", 0},  // 2^64 overflows
      {std::string("\x80\0\0\0\0\0\0\0\0\0\x10\x00", 12), 0x1000},
      {std::string("\x81\0\0\0\0\0\0\0\0\0\0\x01", 12), 1},  // only the low 64 bits remain,
      {std::string("\xC0\0\0\0\0\0\0\x01", 8), 0},  // negative base-256
      {"\xFF\xFE", 0},
  };
  for (const auto& c : cases) {
    std::span<const std::uint8_t> field(reinterpret_cast<const std::uint8_t*>(c.field.data()), c.field.size());
    EXPECT_EQ(parse_tar_number(field), c.value) << c.field;
  }
}

// The byte 0xE9 counts as 233 unsigned and -23 signed, so the two sums differ by 256. tar_header
// stores the unsigned sum; the test then writes the signed one, and last a value one higher, which
// equals neither.
TEST(ForeignKind, ChecksumAcceptsSignedSums) {
  auto block = tar_header("caf\xE9.txt");  // a byte above 0x7F
  ASSERT_TRUE(tar_checksum_ok(std::span<const std::uint8_t, 512>(block.data(), 512)));
  int signed_sum = 0;
  for (int i = 0; i < 512; ++i) signed_sum += (i >= 148 && i < 156) ? 32 : static_cast<std::int8_t>(block[i]);
  std::snprintf(reinterpret_cast<char*>(&block[148]), 8, "%06o", signed_sum);
  EXPECT_TRUE(tar_checksum_ok(std::span<const std::uint8_t, 512>(block.data(), 512)));
  std::snprintf(reinterpret_cast<char*>(&block[148]), 8, "%06o", signed_sum + 1);
  EXPECT_FALSE(tar_checksum_ok(std::span<const std::uint8_t, 512>(block.data(), 512)));
}

TEST(ForeignKind, NormalizesNames) {
  struct Case { std::string_view in, out; };
  // Only whole leading "./" pairs go: "././/a" loses two and keeps its slash. A leading ".."
  // stays, so a result can still be absolute or climb upwards.
  const Case cases[] = {
      {"a\\b\\c", "a/b/c"}, {"./a/b/", "a/b"}, {"././x", "x"}, {"./", ""},
      {"././/a", "/a"},     {"dir//", "dir"},  {".hidden", ".hidden"}, {"../x", "../x"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_foreign_name(c.in), c.out) << c.in;
}

TEST(ForeignKind, NamesUnsupportedFormats) {
  struct Case { std::string head; std::optional<std::string_view> name; };
  // Signatures holding a NUL need an explicit length. The XZ literal is split because the '7'
  // after 0xFD is a hex digit and would join the escape.
  const Case cases[] = {
      {std::string("7z\xBC\xAF\x27\x1C\0\x04", 8), "7z"},
      {std::string("Rar!\x1A\x07\x01\0", 8), "RAR"},
      {std::string("\xFD" "7zXZ\0", 6), "XZ"},
      {"BZh91AY", "bzip2"},
      {"\x28\xB5\x2F\xFD", "Zstandard"},
      {"\x1F\x9D\x90", "compress"},
      {"7z\xBC\xAF\x27", std::nullopt},  // one byte short of the 7z signature
      {"PK\x03\x04", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    std::span<const std::uint8_t> head(reinterpret_cast<const std::uint8_t*>(c.head.data()), c.head.size());
    EXPECT_EQ(name_unsupported_format_from_head(head), c.name);
  }
  // Real files made by the peers.
  for (auto program : {"xz", "zstd", "bzip2", "compress", "7zz"}) require_program(program);
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "some text to compress\n";
  write_file(dir / "plain.txt", text);
  // The steps share plain.txt, so xz and bzip2 keep it through -k and compress writes to standard
  // output; the && chain makes a failed step fail the whole line.
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && xz -k plain.txt && zstd -q plain.txt && "
                      "bzip2 -k plain.txt && compress -c plain.txt > plain.txt.Z && 7zz a -bso0 plain.7z plain.txt")
                .status,
            0);
  struct Made { std::string file; std::string_view format; };
  const Made made[] = {{"plain.txt.xz", "XZ"}, {"plain.txt.zst", "Zstandard"}, {"plain.txt.bz2", "bzip2"},
                       {"plain.txt.Z", "compress"}, {"plain.7z", "7z"}};
  for (const auto& m : made) {
    EXPECT_EQ(name_unsupported_format(dir / m.file), m.format) << m.file;
    EXPECT_EQ(detect_foreign_kind(dir / m.file), ForeignKind::None) << m.file;  // named, never read
  }
  EXPECT_EQ(name_unsupported_format(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace quobra
