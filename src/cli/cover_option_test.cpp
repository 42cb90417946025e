/*
 * Checks how -cover travels from the command line into an archive. Parsing already reads and
 * converts the picture, so a bad file surfaces as a parse error and the job options carry finished
 * picture bytes. The first test passes those options on to create_archive and reads the cover back
 * through open_archive; the second goes no further than the parser and compares its errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cli/option_parser.h"
#include "commands/add_command.h"
#include "qob_archive/archive_reader.h"
#include "util/le_bytes.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using testing::write_file;

// Builds a 62-byte bitmap: 14 bytes of file header, 40 of info header and 8 of pixels, which
// therefore start at offset 54.
std::vector<std::uint8_t> small_bmp() {
  std::vector<std::uint8_t> b = {'B', 'M'};
  put_le<std::uint32_t>(b, 14 + 40 + 8);
  put_le<std::uint32_t>(b, 0);
  put_le<std::uint32_t>(b, 54);
  put_le<std::uint32_t>(b, 40);
  put_le<std::int32_t>(b, 2);
  put_le<std::int32_t>(b, 1);
  put_le<std::uint16_t>(b, 1);
  put_le<std::uint16_t>(b, 24);
  // The six remaining info header fields, 24 bytes, may all be zero for an uncompressed picture.
  for (int i = 0; i < 6; ++i) put_le<std::uint32_t>(b, 0);
  // One red and one blue pixel in blue, green, red order. Their 6 bytes are padded to 8, as rows
  // end on a multiple of four.
  b.insert(b.end(), {0, 0, 255, 255, 0, 0, 0, 0});
  return b;
}

TEST(CoverOption, PictureBecomesTheArchiveCover) {
  TempDir dir;
  write_file(dir / "art.bmp", small_bmp());
  write_file(dir / "file.txt", std::string("content"));
  ParseResult parsed = parse_command_line({"a", "-cover", dir / "art.bmp", dir / "x.qob", dir / "file.txt"});
  ASSERT_TRUE(std::holds_alternative<JobOptions>(parsed));
  JobOptions options = std::move(std::get<JobOptions>(parsed));
  ASSERT_TRUE(options.cover_picture);
  ASSERT_GT(options.cover_picture->size(), 3u);
  // FF D8 opens a JPEG, so the bitmap was converted during parsing.
  EXPECT_EQ((*options.cover_picture)[0], 0xFF);
  EXPECT_EQ((*options.cover_picture)[1], 0xD8);
  options.quiet = true;
  ASSERT_TRUE(create_archive(options));
  JobOptions reading;
  reading.archive_path = dir / "x.qob";
  auto reader = open_archive(reading);
  ASSERT_TRUE(reader) << reader.error().message;
  EXPECT_EQ((*reader)->cover, options.cover_picture);
}

TEST(CoverOption, ImportFailuresAreUsageErrors) {
  TempDir dir;
  write_file(dir / "notes.png", std::string("just text\n"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"a", "-cover", dir / "notes.png", "x.qob", "f"}, "This picture cannot be read: not a PNG, JPEG, WebP, BMP or GIF picture"},
      {{"a", "-cover", dir / "none.png", "x.qob", "f"}, "Cannot read '" + (dir / "none.png") + "': No such file or directory"},
      {{"a", "x.qob", "f", "-cover"}, "Option -cover needs a picture file argument."},
      // The picture is read where the option stands, before the command word is looked at.
      {{"x", "-cover", dir / "notes.png", "x.qob"}, "This picture cannot be read: not a PNG, JPEG, WebP, BMP or GIF picture"},
  };
  for (const auto& c : cases) {
    ParseResult parsed = parse_command_line(c.args);
    ASSERT_TRUE(std::holds_alternative<CommandError>(parsed)) << c.message;
    EXPECT_EQ(std::get<CommandError>(parsed).kind, CommandErrorKind::Usage);
    EXPECT_EQ(std::get<CommandError>(parsed).message, c.message);
  }
  // With a readable picture the parser gets past the import and refuses the option because of the
  // command.
  write_file(dir / "art.bmp", small_bmp());
  ParseResult extract = parse_command_line({"x", "-cover", dir / "art.bmp", "x.qob"});
  ASSERT_TRUE(std::holds_alternative<CommandError>(extract));
  EXPECT_EQ(std::get<CommandError>(extract).message, "-cover attaches a picture to a new archive: use it with 'a'.");
}

}  // namespace
}  // namespace quobra
