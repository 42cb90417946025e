/*
 * Checks how package headers are read and how the notice about them is worded. The first test
 * fills PackageInfo by hand, the next two pass header text straight to the parser, and the last
 * goes through files in a temporary folder, which adds the search for the LF and the signature and
 * encoding checks. The tables print the member or file name on failure, so a broken row can be
 * told from its neighbours.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/package_info.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(PackageNotice, CountAndAuthor) {
  // Leaves file_count empty, so the number in these notices comes from count.
  auto notice = [](std::uint64_t count, std::string author) {
    PackageInfo info;
    info.count = count;
    info.author = std::move(author);
    return describe_package_not_archive(info);
  };
  EXPECT_EQ(notice(3, "Ann"),
            "This is a Quobra package (3 files, by Ann), not a Quobra archive. Open it with Oxtel or Quobra to "
            "unpack it.");
  EXPECT_EQ(notice(1, "   "),
            "This is a Quobra package (1 file), not a Quobra archive. Open it with Oxtel or Quobra to unpack it.");
  // The name stands between U+00A0 and U+3000, which shows that trimming covers Unicode spaces and
  // not just ASCII ones. The literal is split before "Bo" because B is a hex digit and would
  // otherwise be read as part of the \xA0 escape.
  EXPECT_EQ(notice(0, "\xC2\xA0" "Bo\xE3\x80\x80"),
            "This is a Quobra package (0 files, by Bo), not a Quobra archive. Open it with Oxtel or Quobra to "
            "unpack it.");
  // A header that counts its files apart is told by them, not by its records.
  PackageInfo counted;
  counted.count = 6;
  counted.file_count = 4;
  EXPECT_EQ(describe_package_not_archive(counted),
            "This is a Quobra package (4 files), not a Quobra archive. Open it with Oxtel or Quobra to unpack it.");
  EXPECT_EQ(describe_package_not_archive(PackageInfo{}),
            "This is a Quobra package (0 files), not a Quobra archive. Open it with Oxtel or Quobra to unpack it.");
}

TEST(PackageHeader, MembersAndDefaults) {
  PackageInfo empty = parse_package_header("{}");
  EXPECT_EQ(empty.name, "Package");
  EXPECT_EQ(empty.author, "");
  EXPECT_FALSE(empty.eula);
  EXPECT_FALSE(empty.cover);
  EXPECT_EQ(empty.count, 0u);
  EXPECT_FALSE(empty.encrypted);

  // The plus sign in front of 7 is deliberate: the count must still read as 7.
  PackageInfo full = parse_package_header(
      R"({"format":"quobra-package","version":1,"name":"Tones","count":+7,"encrypted":true,"author":"Ann",)"
      R"("description":"Two\nlines","eula":"","cover":"QQ==","coverType":"image/png"})");
  EXPECT_EQ(full.name, "Tones");
  EXPECT_EQ(full.author, "Ann");
  EXPECT_EQ(full.description, "Two\nlines");
  // Fails if the member is taken as absent, since an empty EULA still needs approval.
  EXPECT_EQ(full.eula, "");
  // "QQ==" is the base64 form of the single byte 0x41.
  EXPECT_EQ(full.cover, std::vector<std::uint8_t>{0x41});
  EXPECT_EQ(full.cover_type, "image/png");
  EXPECT_EQ(full.count, 7u);
  EXPECT_TRUE(full.encrypted);
}

TEST(PackageHeader, CountEncryptedAndCoverReadings) {
  struct Case {
    const char* member;
    std::uint64_t count;
    bool encrypted;
    std::optional<std::size_t> cover_size;
  };
  // Each row is the only member of its header, so the other columns hold the defaults. The
  // 21-digit count is beyond 64 bits and reads as 0, while a quoted number is accepted. Five
  // base64 characters cannot form whole bytes, six without padding give four bytes, and "==" gives
  // a cover that is present but empty.
  const Case cases[] = {
      {R"("count":-7)", 0, false, std::nullopt},
      {R"("count":7x)", 0, false, std::nullopt},
      {R"("count":123456789012345678901)", 0, false, std::nullopt},
      {R"("count":"12")", 12, false, std::nullopt},
      {R"("encrypted":"true")", 0, true, std::nullopt},
      {R"("encrypted":True)", 0, false, std::nullopt},
      {R"("encrypted":1)", 0, false, std::nullopt},
      {R"("cover":"QUJDR")", 0, false, std::nullopt},
      {R"("cover":"QUJDRA")", 0, false, 4},
      {R"("cover":"==")", 0, false, 0},
      {R"("cover":"QU JD")", 0, false, std::nullopt},
  };
  for (const auto& c : cases) {
    PackageInfo info = parse_package_header(std::string("{") + c.member + "}");
    EXPECT_EQ(info.count, c.count) << c.member;
    EXPECT_EQ(info.encrypted, c.encrypted) << c.member;
    // Compares sizes as optionals, so an absent cover and one of zero bytes stay different
    // results.
    EXPECT_EQ(info.cover ? std::optional(info.cover->size()) : std::nullopt, c.cover_size) << c.member;
  }
  // The file count is its own member, absent from older headers.
  EXPECT_EQ(parse_package_header(R"({"count":6,"fileCount":4})").file_count, 4u);
  EXPECT_EQ(parse_package_header(R"({"count":6})").file_count, std::nullopt);
  EXPECT_EQ(parse_package_header(R"({"fileCount":-4})").file_count, std::nullopt);
}

TEST(PackageHeader, ReadFromFile) {
  TempDir dir;
  // The bytes after the LF are no valid body, which must not matter to a reader of the header.
  write_file(dir / "good.qob", std::string("QUOBRAX2{\"name\":\"N\",\"count\":2,\"author\":\"A\"}\n\x01\x02\x03"));
  auto good = read_package_info(dir / "good.qob");
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good->name, "N");
  EXPECT_EQ(good->count, 2u);
  EXPECT_EQ(good->author, "A");

  struct Case {
    std::string name;
    std::string content;
    CommandErrorKind kind;
    std::string message;
  };
  // The rows "jpeg" and "short" do contain an LF, so they get as far as the signature check. In
  // "long" the signature and 8388608 characters come before the LF, so the size limit is met
  // first.
  const Case cases[] = {
      {"jpeg", std::string("\xFF\xD8\xFF\xE0\x01\x10JFIF\n..."), CommandErrorKind::Damaged, "Not a Quobra package."},
      {"short", "QUOB\n", CommandErrorKind::Damaged, "Not a Quobra package."},
      {"no-lf", "QUOBRAX2{\"name\":\"x\"}", CommandErrorKind::Damaged, "The package has no readable header."},
      {"empty", "", CommandErrorKind::Damaged, "The package has no readable header."},
      {"not-text", "QUOBRAX2{\"name\":\"\xFF\"}\n", CommandErrorKind::Damaged, "The package header is not text."},
      {"long", "QUOBRAX2" + std::string(8388608, 'x') + "\n", CommandErrorKind::Damaged,
       "The package has no readable header."},
  };
  for (const auto& c : cases) {
    write_file(dir / c.name, c.content);
    auto info = read_package_info(dir / c.name);
    ASSERT_FALSE(info) << c.name;
    EXPECT_EQ(info.error().kind, c.kind) << c.name;
    EXPECT_EQ(info.error().message, c.message) << c.name;
  }
  auto missing = read_package_info(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CommandErrorKind::Fatal);
  // Only the start of the message is compared, because the rest is the system's own error text.
  EXPECT_TRUE(missing.error().message.starts_with("Cannot open '" + (dir / "missing") + "': ")) << missing.error().message;
}

}  // namespace
}  // namespace quobra
