/*
 * Checks the notice text, the header fields and the error messages of the sound bank reader. The
 * notice tests build records in memory, while the reading tests write small files into a temporary
 * folder and read them back through read_sound_bank_info. Expected texts are spelled out in full,
 * so a change of wording in the code has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/base64.h"
#include "soundbank/sound_bank_info.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using testing::write_file;

// Sets just the three fields that the notice is built from; the rest keep their defaults.
std::string notice(SoundBankKind kind, std::uint64_t count, std::string author) {
  SoundBankInfo info;
  info.kind = kind;
  info.count = count;
  info.author = std::move(author);
  return describe_sound_bank_not_archive(info);
}

// Covers the plural for 0 and 12 against the singular for 1, the trimming of the author, and an
// author of blanks, which counts as none.
TEST(SoundBankNotice, KindCountAndAuthor) {
  EXPECT_EQ(notice(SoundBankKind::Orsolent, 12, " Ann "),
            "This is a Orsolent soundbank, not a Quobra archive (12 patches, by Ann). Its sounds are encrypted; "
            "open it in Orsolent to import them.");
  EXPECT_EQ(notice(SoundBankKind::Orsolent, 1, "   "),
            "This is a Orsolent soundbank, not a Quobra archive (1 patch). Its sounds are encrypted; open it in "
            "Orsolent to import them.");
  EXPECT_EQ(notice(SoundBankKind::Tresolo, 0, "Bo"),
            "This is a Tresolo library, not a Quobra archive (0 patches, by Bo). Its sounds are encrypted; open "
            "it in Tresolo to import them.");
  // The default record has to give a complete sentence as well, since callers describe it when
  // reading fails.
  EXPECT_EQ(describe_sound_bank_not_archive(SoundBankInfo{}),
            "This is a Orsolent soundbank, not a Quobra archive (0 patches). Its sounds are encrypted; open it in "
            "Orsolent to import them.");
}

// One bank with every field filled in and one library with few, to show both the values read and
// the fallbacks.
TEST(SoundBankInfo, BothSignaturesWithTheirHeaders) {
  TempDir dir;
  const std::vector<std::uint8_t> picture = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  std::string cover = base64_encode(picture);
  // The doubled backslashes put the JSON escapes for CR and LF into the file, not the bytes
  // themselves. Position 4 lies between the first two groups of four base64 characters.
  cover.insert(4, "\\r\\n");  // line breaks inside are skipped
  // The count is a bare number and packVersion a quoted one; both must come out as numbers.
  write_file(dir / "bank", "QUOBRAX1{\"name\":\"Pads\",\"author\":\"Ann\",\"description\":\"Warm\",\"owner\":\"Studio\","
                           "\"legal\":\"Terms\",\"count\":12,\"packVersion\":\"3\",\"cover\":\"" + cover +
                               "\"}\n\x93\x00\xFF encrypted");
  // Without a name and an owner, the name falls back to the kind's own words and the owner to
  // "Users".
  write_file(dir / "lib", std::string("TRESOLO1{\"count\":1,\"author\":\"Bo\"}\n"));
  auto bank = read_sound_bank_info(dir / "bank");
  ASSERT_TRUE(bank) << bank.error().message;
  EXPECT_EQ(bank->kind, SoundBankKind::Orsolent);
  EXPECT_EQ(bank->name, "Pads");
  EXPECT_EQ(bank->author, "Ann");
  EXPECT_EQ(bank->description, "Warm");
  EXPECT_EQ(bank->owner, "Studio");
  EXPECT_EQ(bank->legal, "Terms");
  EXPECT_EQ(bank->count, 12u);
  EXPECT_EQ(bank->pack_version, 3u);
  EXPECT_EQ(bank->cover, picture);
  auto lib = read_sound_bank_info(dir / "lib");
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->kind, SoundBankKind::Tresolo);
  EXPECT_EQ(lib->name, "Tresolo library");
  EXPECT_EQ(lib->owner, "Users");
  EXPECT_EQ(describe_sound_bank_not_archive(*lib),
            "This is a Tresolo library, not a Quobra archive (1 patch, by Bo). Its sounds are encrypted; open it "
            "in Tresolo to import them.");
}

// A header with a signature and an LF is never an error, however little of its JSON can be read.
TEST(SoundBankInfo, DamagedHeadersGiveDefaults) {
  struct Case {
    std::string header;
    std::uint64_t count;
    std::string name;
    bool cover;
  };
  // A quoted "3" still counts, while a negative or fractional number gives 0. The array case also
  // loses the name that comes after it, and a blank inside the base64 loses the cover, as only
  // line breaks are skipped there.
  const Case cases[] = {
      {"", 0, "Orsolent soundbank", false},
      {"not json at all", 0, "Orsolent soundbank", false},
      {"{\"count\":\"3\"}", 3, "Orsolent soundbank", false},
      {"{\"count\":-3}", 0, "Orsolent soundbank", false},
      {"{\"count\":2.5}", 0, "Orsolent soundbank", false},
      {"{\"count\":[1,2],\"name\":\"lost\"}", 0, "Orsolent soundbank", false},
      {"{\"cover\":\"QU JD\"}", 0, "Orsolent soundbank", false},
      {"{\"cover\":\"QUJD\"}", 0, "Orsolent soundbank", true},
      // Invalid UTF-8 reads as U+FFFD; intact keys are still found.
      {"{\"name\":\"a\xFF" "b\",\"count\":4}", 4, "a\xEF\xBF\xBD" "b", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The LF is needed here: without it, reading would end in the "no readable header" error
    // before any field is looked at.
    write_file(dir / "bank", "QUOBRAX1" + c.header + "\n");
    auto info = read_sound_bank_info(dir / "bank");
    ASSERT_TRUE(info) << c.header;
    EXPECT_EQ(info->count, c.count) << c.header;
    EXPECT_EQ(info->name, c.name) << c.header;
    EXPECT_EQ(info->owner, "Users") << c.header;
    EXPECT_EQ(info->cover.has_value(), c.cover) << c.header;
  }
  // Calls the parser directly, so the text starts after the signature. "QUI=" is padded base64 for
  // the two bytes of "AB".
  auto cover = parse_sound_bank_header(SoundBankKind::Orsolent, "{\"cover\":\"QUI=\"}");
  EXPECT_EQ(cover.cover, (std::vector<std::uint8_t>{'A', 'B'}));
}

TEST(SoundBankInfo, Errors) {
  struct Case {
    std::string content;
    std::string message;
  };
  // In order: 7 bytes, one short of a signature; 8 bytes whose last differs; an empty file; a
  // signature without an LF; and an LF that lies 8,388,616 bytes in, behind the point where the
  // search gives up.
  const Case cases[] = {
      {"QUOBRAX", "Not a Orsolent soundbank or a Tresolo library."},
      {"QUOBRAX2{}\n", "Not a Orsolent soundbank or a Tresolo library."},
      {"", "Not a Orsolent soundbank or a Tresolo library."},
      {"TRESOLO1{\"count\":3}", "This Tresolo library has no readable header."},
      {"QUOBRAX1" + std::string(8388608, ' ') + "\n", "This Orsolent soundbank has no readable header."},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_file(dir / "bank", c.content);
    auto info = read_sound_bank_info(dir / "bank");
    ASSERT_FALSE(info) << c.message;
    EXPECT_EQ(info.error().kind, CommandErrorKind::Damaged);
    EXPECT_EQ(info.error().message, c.message);
  }
  auto missing = read_sound_bank_info(dir / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CommandErrorKind::Fatal);
  // Just the beginning is compared, because the rest holds the path and the system's own error
  // text.
  EXPECT_TRUE(missing.error().message.starts_with("Cannot open '")) << missing.error().message;
}

}  // namespace
}  // namespace quobra
