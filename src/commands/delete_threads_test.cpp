// Delete with several threads against delete with one: the rewritten
// archive's bytes are the same, for archives of every engine written by the
// add command (maximum mode with several groups, and encrypted) and for
// block streams cut anywhere, records and data spanning blocks included, and
// on one processor as on many; and a damaged entry stops it with the archive
// untouched and no part file left.

#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/add_command.h"
#include "commands/delete_command.h"
#include "commands/listing_test_support.h"
#include "commands/terminal_console.h"
#include "crypto/random_source.h"
#include "engine/codec_spec.h"
#include "qob_format/archive_format.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TempDir;

// Salts and nonces drawn while the guard lives are all the same bytes, so two
// rewrites of one encrypted archive can be compared byte for byte.
long same_bytes(void* buffer, std::size_t length) {
  std::memset(buffer, 0x5C, length);
  return static_cast<long>(length);
}

std::string words(std::uint32_t seed, std::size_t size) {
  static const char* const kWords[] = {"the ", "archive ", "keeps ", "every ", "block ", "in ", "order ",
                                       "while ", "workers ", "code ", "them\n", "apart ", "and ", "quietly "};
  std::string out;
  std::uint32_t x = seed;
  while (out.size() < size) {
    x = x * 1664525u + 1013904223u;
    out += kWords[(x >> 24) % 14];
  }
  out.resize(size);
  return out;
}

std::string noise(std::uint32_t seed, std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = seed;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Prose in two folders and incompressible files: several classes, and with
// four threads several groups, so several blocks of different coders.
std::string make_tree(const TempDir& dir) {
  const std::string src = dir / "src";
  for (const char* folder : {"", "/prose", "/notes", "/noise"}) std::filesystem::create_directories(src + folder);
  for (std::uint32_t i = 0; i < 24; ++i)
    testing::write_file(src + (i % 2 ? "/prose/" : "/notes/") + std::to_string(i) + ".txt", words(i, 20000 + 997 * i));
  for (std::uint32_t i = 0; i < 6; ++i)
    testing::write_file(src + "/noise/" + std::to_string(i) + ".bin", noise(i, 30000));
  return src;
}

void add_tree(const TempDir& dir, const std::string& archive, LevelMode mode, std::int32_t level,
              std::string_view password = {}) {
  const std::string src = make_tree(dir);
  JobOptions options;
  options.command = CommandCode::Add;
  options.archive_path = archive;
  options.names = {"prose", "notes", "noise"};
  options.level_mode = mode;
  options.zstd_level = level;
  options.threads = 4;
  options.quiet = true;
  options.overwrite_mode = OverwriteMode::Overwrite;
  if (!password.empty()) options.password = {PasswordRequestKind::Given, SecretString(password)};
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(src);
  testing::CapturedOutput quiet;
  auto made = create_archive(options);
  std::filesystem::current_path(here);
  ASSERT_TRUE(made.has_value()) << made.error().message;
}

struct Deletion {
  std::vector<std::string> names;
  std::vector<std::string> excludes;
};

struct Rewrite {
  std::expected<std::uint64_t, CommandError> deleted;
  Bytes bytes;
};

JobOptions delete_job(const std::string& archive, const Deletion& deletion, std::uint64_t threads,
                      std::string_view password) {
  JobOptions options;
  options.command = CommandCode::Delete;
  options.archive_path = archive;
  options.names = deletion.names;
  options.excludes = deletion.excludes;
  options.threads = threads;
  options.quiet = true;
  if (!password.empty()) options.password = {PasswordRequestKind::Given, SecretString(password)};
  return options;
}

// Deletes from a copy of `archive` with the given thread count.
Rewrite delete_from_copy(const std::string& archive, const std::string& copy, const Deletion& deletion,
                         std::uint64_t threads, std::string_view password) {
  std::filesystem::copy_file(archive, copy, std::filesystem::copy_options::overwrite_existing);
  ScopedRandomSource fixed(same_bytes);
  testing::CapturedOutput quiet;
  Rewrite rewrite{run_delete_command(delete_job(copy, deletion, threads, password)), {}};
  rewrite.bytes = testing::read_file(copy);
  return rewrite;
}

bool part_files_in(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().string().find(".part") != std::string::npos) return true;
  return false;
}

void expect_same_rewrites(const TempDir& dir, const std::string& archive, const Deletion& deletion,
                          std::string_view password = {}) {
  SCOPED_TRACE("deleting " + deletion.names.front());
  const Rewrite one = delete_from_copy(archive, dir / "one.qob", deletion, 1, password);
  ASSERT_TRUE(one.deleted.has_value()) << one.deleted.error().message;
  for (std::uint64_t threads : {2u, 5u}) {
    const Rewrite many = delete_from_copy(archive, dir / "many.qob", deletion, threads, password);
    ASSERT_TRUE(many.deleted.has_value()) << many.deleted.error().message;
    EXPECT_EQ(*many.deleted, *one.deleted);
    EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
  }
  EXPECT_FALSE(part_files_in(dir.path()));
}

// One file; a whole class (so a source block goes); all but one file.
const std::vector<Deletion> kDeletions = {{{"prose/7.txt"}, {}}, {{"noise"}, {}}, {{"*"}, {"notes/4.txt"}}};

TEST(DeleteWithThreads, ArchivesOfTheAddCommandComeOutAsWithOneThread) {
  struct Case {
    const char* label;
    LevelMode mode;
    std::int32_t level;
    const char* password;
  };
  const Case cases[] = {{"-m2", LevelMode::Zstd, 3, ""},
                        {"-m3", LevelMode::Zstd, 9, ""},
                        {"-m5", LevelMode::Maximum, 0, ""},
                        {"-m5 encrypted", LevelMode::Maximum, 0, "open sesame"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string archive = dir / "a.qob";
    add_tree(dir, archive, c.mode, c.level, c.password);
    for (const Deletion& deletion : kDeletions) expect_same_rewrites(dir, archive, deletion, c.password);
  }
}

// The calling thread, and the threads it starts, kept to one processor.
class OneProcessor {
 public:
  OneProcessor() {
    CPU_ZERO(&all_);
    ::sched_getaffinity(0, sizeof all_, &all_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &one);
        break;
      }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~OneProcessor() { ::sched_setaffinity(0, sizeof all_, &all_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t all_;
};

// The library's worker threads code the same bytes whatever their number,
// but other bytes than its own thread: on one processor the rewrite still
// takes a worker, so the archive is the one a machine of many writes.
TEST(DeleteWithThreads, OneProcessorWritesWhatManyWrite) {
  TempDir dir;
  const std::string src = dir / "src";
  std::filesystem::create_directories(src);
  for (std::uint32_t i = 0; i < 4; ++i)
    testing::write_file(src + "/" + std::to_string(i) + ".txt", testing::repeating_lines(i == 1 ? 4096 : 600000, i + 1));
  JobOptions add;
  add.command = CommandCode::Add;
  add.archive_path = dir / "a.qob";
  add.names = {src};
  add.path_mode = PathMode::NamesOnly;
  add.level_mode = LevelMode::Zstd;
  add.zstd_level = 3;
  add.quiet = true;
  ASSERT_TRUE(create_archive(add));
  const Deletion deletion{{"1.txt"}, {}};
  const Rewrite many = delete_from_copy(add.archive_path, dir / "many.qob", deletion, 0, {});
  ASSERT_TRUE(many.deleted.has_value()) << many.deleted.error().message;
  const Rewrite one = [&] {
    OneProcessor only;
    return delete_from_copy(add.archive_path, dir / "one.qob", deletion, 0, {});
  }();
  ASSERT_TRUE(one.deleted.has_value()) << one.deleted.error().message;
  EXPECT_TRUE(one.bytes == many.bytes);
}

TEST(DeleteWithThreads, BlocksCutAnywhereComeOutAsWithOneThread) {
  // Offsets in the record stream after each record.
  testing::RawArchive raw;
  std::vector<std::size_t> after;
  auto noted = [&] { after.push_back(raw.bytes().size() - kFixedHeaderSize); };
  raw.folder("d", 0);
  noted();
  for (std::uint32_t i = 0; i < 12; ++i) {
    raw.file("d/" + std::string(i % 3 == 0 ? "b" : "a") + std::to_string(i), 1700000000 + i, words(i, 3000 + 4001 * i));
    noted();
  }
  raw.end();
  const std::vector<CodecSpec> codecs = {lzma2_codec(1 << 20, 3, 0, 2), ppmd_codec(6, 1 << 24), zstd_codec(3),
                                         lzma2_codec(1 << 20, 4, 0, 0)};
  const std::vector<std::vector<std::size_t>> layouts = {
      // At record boundaries, the end record in a block of its own, as our writers cut.
      {0, after[3], after[6], after[7], after[12]},
      // Inside a record's header, inside a file's data, an empty block, and
      // a record spanning three blocks.
      {0, after[1] + 3, after[4] + 700, after[4] + 700, after[8] + 30, after[8] + 5000, after[11] - 2}};
  const std::vector<Deletion> deletions = {
      {{"d/b*"}, {}}, {{"d/a*"}, {}}, {{"d/a1", "d/a2", "d/b3"}, {}}, {{"d", "d/*"}, {}}};
  for (const auto& cuts : layouts) {
    TempDir dir;
    const std::string archive = dir / "cut.qob";
    testing::write_file(archive, raw.blocked(cuts, codecs));
    for (const Deletion& deletion : deletions) expect_same_rewrites(dir, archive, deletion);
  }
}

TEST(DeleteWithThreads, DamagedKeptEntryLeavesTheArchiveAndNoPartFile) {
  testing::RawArchive raw;
  std::vector<std::size_t> cuts = {0};
  for (std::uint32_t i = 0; i < 8; ++i) {
    if (i == 6) raw.damaged_file("f6", 0, words(6, 50000));
    else raw.file("f" + std::to_string(i), 0, words(i, 50000));
    cuts.push_back(raw.bytes().size() - kFixedHeaderSize);
  }
  cuts.pop_back();
  raw.end();
  TempDir dir;
  const std::string archive = dir / "bad.qob";
  const Bytes before = raw.blocked(cuts, {ppmd_codec(6, 1 << 24), lzma2_codec(1 << 20, 3, 0, 2)});
  testing::write_file(archive, before);
  testing::CapturedOutput quiet;
  auto deleted = run_delete_command(delete_job(archive, {{"f1"}, {}}, 4, {}));
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error().message, "CRC mismatch in 'f6': the archive is damaged. Nothing was deleted.");
  EXPECT_TRUE(testing::read_file(archive) == before);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace quobra
