// On a Zstandard library built without worker threads no command codes with
// fewer than it asked for, since that writes other bytes than the library
// with workers: deleting from a Zstandard stream or from a block stream
// holding Zstandard blocks, and adding with several threads, fail and say
// why, with the archive as it was and nothing else left. Adding with one
// thread asks for no workers and works.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/add_command.h"
#include "commands/delete_command.h"
#include "commands/listing_test_support.h"
#include "commands/terminal_console.h"
#include "engine/codec_spec.h"
#include "engine/zstd_without_workers_for_tests.h"
#include "qob_format/archive_format.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

std::string text(std::uint32_t seed) { return fmt::format("file {} of the archive\n", seed) + std::string(5000, 'a' + seed % 26); }

JobOptions adding(const TempDir& dir, const std::string& archive, std::uint64_t threads) {
  JobOptions options;
  options.command = CommandCode::Add;
  options.archive_path = archive;
  options.names = {dir / "src"};
  options.path_mode = PathMode::NamesOnly;
  options.level_mode = LevelMode::Zstd;
  options.zstd_level = 3;
  options.threads = threads;
  options.quiet = true;
  return options;
}

TEST(ZstdWithoutWorkers, NoCommandWritesOtherBytes) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src");
  testing::RawArchive raw;
  std::vector<std::size_t> cuts = {0};
  for (std::uint32_t i = 0; i < 4; ++i) {
    testing::write_file(dir / fmt::format("src/f{}.txt", i), text(i));
    raw.file(fmt::format("f{}.txt", i), 1700000000, text(i));
    cuts.push_back(raw.bytes().size() - kFixedHeaderSize);
  }
  raw.end();
  // Made while the library still has its workers.
  const std::string stream = dir / "stream.qob", blocks = dir / "blocks.qob";
  ASSERT_TRUE(create_archive(adding(dir, stream, 4)));
  testing::write_file(blocks, raw.blocked(cuts, {zstd_codec(3), lzma2_codec(1 << 20, 3, 0, 2)}));

  testing::ZstdWithoutWorkers without_workers;
  struct Deletion {
    std::string archive, message;
  };
  for (const Deletion& d : {Deletion{stream, "Cannot enable multithreading: Unsupported parameter"},
                            Deletion{blocks, "Cannot start compressor: Unsupported parameter"}}) {
    SCOPED_TRACE(d.archive);
    const std::vector<std::uint8_t> before = testing::read_file(d.archive);
    for (std::uint64_t threads : {1, 4}) {
      JobOptions options;
      options.command = CommandCode::Delete;
      options.archive_path = d.archive;
      options.names = {"f1.txt"};
      options.threads = threads;
      options.quiet = true;
      auto deleted = run_delete_command(options);
      ASSERT_FALSE(deleted) << threads << " threads";
      EXPECT_EQ(deleted.error().message, d.message);
      EXPECT_TRUE(testing::read_file(d.archive) == before);
    }
  }
  auto added = create_archive(adding(dir, dir / "four.qob", 4));
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message, "Cannot enable multithreading: Unsupported parameter");
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"blocks.qob", "src", "stream.qob"}));
  EXPECT_TRUE(create_archive(adding(dir, dir / "one.qob", 1)));
}

}  // namespace
}  // namespace quobra
