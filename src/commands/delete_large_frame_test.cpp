// Delete copies a kept filtered entry whose frame is longer than 64 MiB:
// writers emit frames up to 4 GiB and readers accept them, so a rewrite must
// too. Large, hence labelled slow.

#include <gtest/gtest.h>

#include "commands/delete_command.h"
#include "commands/list_command.h"
#include "commands/listing_test_support.h"
#include "commands/terminal_console.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

TEST(DeleteLargeFrame, FrameAbove64MiBIsCopiedUnchanged) {
  testing::TempDir dir;
  const std::string path = dir / "large.qob";
  constexpr std::uint32_t kFrame = 67108864 + 1;
  const std::vector<std::uint8_t> params(19, 1);
  {
    testing::RawArchive a;
    a.file("drop.txt", 0, "bye");
    a.filtered("long.wav", 7, kFrame, 1, params, {kFrame, 5}, 0xCAFEF00D);
    a.end();
    a.save(path);
  }
  JobOptions options;
  options.command = CommandCode::Delete;
  options.archive_path = path;
  options.names = {"drop.txt"};
  options.quiet = true;
  auto deleted = run_delete_command(options);
  ASSERT_TRUE(deleted.has_value()) << deleted.error().message;
  EXPECT_EQ(*deleted, 1u);
  testing::RawArchive expected;
  expected.filtered("long.wav", 7, kFrame, 1, params, {kFrame, 5}, 0xCAFEF00D);
  expected.end();
  EXPECT_TRUE(testing::read_file(path) == expected.bytes());
}

}  // namespace
}  // namespace quobra
