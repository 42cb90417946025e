// The progress counters follow the work: adding counts a file's bytes when
// they reach the compressor, not when a worker read them into its spool, a
// large file reaches it as it is read, and at every level the ring keeps
// within 10 points of what the coder has done; reading shows no more of the archive than the share of the entry that was
// decoded, however far its input was read ahead; deleting shows no more than
// the share of the new archive coded, however far the reading is ahead of the
// coders. One thread and several.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "adders/entry_encoder.h"
#include "adders/pipelined_adder.h"
#include "commands/add_command.h"
#include "commands/delete_command.h"
#include "commands/terminal_console.h"
#include "engine/block_format.h"
#include "parallel_read/parallel_reading.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/read_progress.h"
#include "split/volume_format.h"
#include "util/progress_state.h"
#include "util/ring_watch_for_tests.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t MiB = 1048576;

Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
  return b;
}

// The compressor's place: notes, at every piece it is handed, what
// BYTES_DONE claims beside what it has been handed so far, and how much more
// than that the process has read by then.
class WatchingWriter final : public ByteWriter {
 public:
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    received += data.size();
    worst_lead = std::max<std::int64_t>(worst_lead, static_cast<std::int64_t>(BYTES_DONE.load()) -
                                                        static_cast<std::int64_t>(received));
    worst_read_ahead = std::max<std::int64_t>(
        worst_read_ahead,
        static_cast<std::int64_t>(testing::bytes_read_by_process() - read_before) - static_cast<std::int64_t>(received));
    return {};
  }
  std::uint64_t received = 0;
  std::int64_t worst_lead = INT64_MIN;
  std::int64_t worst_read_ahead = INT64_MIN;
  const std::uint64_t read_before = testing::bytes_read_by_process();
};

TEST(AddingProgress, CountsWhatReachedTheCompressor) {
  TempDir dir;
  std::vector<AddEntry> entries;
  for (int i = 0; i < 6; ++i) {  // one batch of six workers with two threads
    AddEntry e;
    e.disk_path = dir / fmt::format("f{}.bin", i);
    e.entry_name = fmt::format("f{}.bin", i);
    e.mode = 0644;
    e.size = 2 * MiB;
    testing::write_file(e.disk_path, noise(e.size, i + 1));
    entries.push_back(e);
  }
  std::vector<std::size_t> order{0, 1, 2, 3, 4, 5};
  JobOptions options;
  options.archive_path = dir / "out.qob";
  options.quiet = true;
  for (std::uint64_t threads : {1, 2}) {
    SCOPED_TRACE(fmt::format("-mt{}", threads));
    BYTES_DONE = 0;
    WatchingWriter out;
    AddStats stats;
    auto added = threads >= 2 ? add_entries_pipelined(out, entries, order, options, {}, threads, options.archive_path, stats)
                              : add_entries_sequential(out, entries, order, options, {}, stats);
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_LE(out.worst_lead, 0);  // never more than the compressor was handed
    EXPECT_EQ(BYTES_DONE.load(), 12 * MiB);
  }
}

// A file far larger than a worker's spool, added alone, reaches the
// compressor as it is read, not once a worker has read all of it: the
// compressor is never more than the piece being handed over behind the
// reading, so the progress moves from the start.
TEST(AddingProgress, TheCompressorTakesALargeFileAsItIsRead) {
  TempDir dir;
  AddEntry e;
  e.disk_path = dir / "large.bin";
  e.entry_name = "large.bin";
  e.mode = 0644;
  e.size = 40 * MiB;
  testing::write_file(e.disk_path, noise(e.size, 5));
  JobOptions options;
  options.archive_path = dir / "out.qob";
  options.quiet = true;
  for (std::uint64_t threads : {1, 2, 8}) {
    SCOPED_TRACE(fmt::format("-mt{}", threads));
    BYTES_DONE = 0;
    WatchingWriter out;
    AddStats stats;
    auto added = threads >= 2 ? add_entries_pipelined(out, {e}, {0}, options, {}, threads, options.archive_path, stats)
                              : add_entries_sequential(out, {e}, {0}, options, {}, stats);
    ASSERT_TRUE(added) << added.error().message;
    EXPECT_LE(out.worst_read_ahead, static_cast<std::int64_t>(kAddReadBufferSize));
    EXPECT_LE(out.worst_lead, 0);
    EXPECT_EQ(BYTES_DONE.load(), e.size);
  }
}

// Prose that a strong level codes slowly and well.
Bytes prose(std::size_t n, std::uint32_t seed) {
  static const char* const kWords[] = {"the ", "ring ", "follows ", "what ", "was ", "coded ", "and ",
                                       "not ", "what ", "was ", "read\n", "ahead ", "of ", "it "};
  Bytes out;
  out.reserve(n + 16);
  while (out.size() < n) {
    seed = seed * 1664525 + 1013904223;
    const char* word = kWords[(seed >> 24) % 14];
    out.insert(out.end(), word, word + std::strlen(word));
  }
  out.resize(n);
  return out;
}

// While a delete rewrites the archive, the ring (BYTES_DONE of BYTES_TOTAL)
// sampled from another thread against the share of the new archive written
// so far (BYTES_WRITTEN of its final size): the old archive is read long
// before its kept runs are coded again at the rewrite's stronger level.
TEST(DeletingProgress, StaysWithinTheShareCoded) {
  TempDir dir;
  struct Case {
    LevelMode mode;
    std::int32_t level;
    std::size_t file_size;
  };
  for (const Case c : {Case{LevelMode::Zstd, 1, 4 * MiB}, Case{LevelMode::Maximum, 3, 3 * MiB}}) {
    const std::string src = dir / fmt::format("src{}", static_cast<int>(c.mode));
    std::filesystem::create_directories(src);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < 6; ++i) {
      names.push_back(src + fmt::format("/f{}.txt", i));
      testing::write_file(names.back(), prose(i == 0 ? 4096 : c.file_size, i + 1));
    }
    JobOptions add;
    add.archive_path = dir / fmt::format("made{}.qob", static_cast<int>(c.mode));
    add.names = names;
    add.path_mode = PathMode::NamesOnly;
    add.level_mode = c.mode;
    add.zstd_level = c.level;
    add.threads = 4;
    add.quiet = true;
    ASSERT_TRUE(create_archive(add));
    for (std::uint64_t threads : {1, 4}) {
      SCOPED_TRACE(fmt::format("engine {}, -mt{}", static_cast<int>(c.mode), threads));
      const std::string archive = dir / "deleting.qob";
      std::filesystem::copy_file(add.archive_path, archive, std::filesystem::copy_options::overwrite_existing);
      JobOptions del;
      del.command = CommandCode::Delete;
      del.archive_path = archive;
      del.names = {"f0.txt"};
      del.threads = threads;
      del.quiet = true;
      testing::RingWatch ring;
      auto deleted = run_delete_command(del);
      ring.stop();
      ASSERT_TRUE(deleted) << deleted.error().message;
      EXPECT_GT(ring.samples().size(), 20u);  // the rewrite was watched while it ran
      // Coded bytes wait in the file's write buffer before they count.
      EXPECT_LE(testing::worst_ring_lead(ring.samples(), std::filesystem::file_size(archive), kVolumeBufferSize), 0.10);
      EXPECT_FALSE(testing::ring_went_down(ring.samples()));
      EXPECT_EQ(BYTES_DONE.load(), BYTES_TOTAL.load());  // and all of it at the end
    }
  }
}

// An add as the window and the command line run it, its counters sampled
// from another thread about every millisecond as the ring reads them
// (BYTES_DONE of BYTES_TOTAL), beside what the coder has done: the share of
// the archive written so far (BYTES_WRITTEN of its final size; the input is
// prose of one kind throughout, so the coder's output grows with what it has
// taken), and beside the bytes the job has read. At every level, with one
// thread and several, one large file and many small ones: the ring is never
// ahead of the coder nor more than 10 points behind it, and it never stands
// still for half the run while a quarter of the input is read.
TEST(AddingProgress, TheRingFollowsTheCoderAtEveryLevel) {
  TempDir dir;
  struct Case {
    const char* name;
    LevelMode mode;
    std::int32_t level;
    std::uint64_t threads;
    std::size_t files, file_size;
  };
  constexpr std::size_t kLarge = 40 * MiB;
  const Case cases[] = {
      {"-m0", LevelMode::Store, 0, 1, 1, kLarge},
      {"-m0", LevelMode::Store, 0, 4, 1, kLarge},
      {"-m1, the window's Fast", LevelMode::Zstd, 1, 1, 1, kLarge},
      {"-m1, the window's Fast", LevelMode::Zstd, 1, 4, 1, kLarge},
      {"-m2", LevelMode::Zstd, 3, 1, 1, kLarge},
      {"-m2", LevelMode::Zstd, 3, 4, 1, kLarge},
      {"the window's Medium", LevelMode::Zstd, 6, 1, 1, kLarge},
      {"the window's Medium", LevelMode::Zstd, 6, 4, 1, kLarge},
      {"-m3", LevelMode::Zstd, 9, 1, 1, kLarge},
      {"-m3", LevelMode::Zstd, 9, 4, 1, kLarge},
      // A strong level codes prose slowly: less of it.
      {"-m4", LevelMode::Zstd, 15, 1, 1, 4 * MiB},
      {"-m4", LevelMode::Zstd, 15, 4, 1, 4 * MiB},
      // One file is one group, coded on one thread whatever the count.
      {"-m5, the window's Best", LevelMode::Maximum, 0, 4, 1, kLarge},
      {"-m1, many files", LevelMode::Zstd, 1, 4, 64, 512 * 1024},
      {"the window's Medium, many files", LevelMode::Zstd, 6, 4, 64, 512 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{}, -mt{}, {} file(s) of {} bytes", c.name, c.threads, c.files, c.file_size));
    const std::string src = dir / "in";
    std::filesystem::remove_all(src);
    std::filesystem::create_directories(src);
    for (std::size_t i = 0; i < c.files; ++i)
      testing::write_file(src + fmt::format("/f{:02}.txt", i), prose(c.file_size, static_cast<std::uint32_t>(i) + 3));
    JobOptions add;
    add.archive_path = dir / "out.qob";
    add.names = {src};
    add.path_mode = PathMode::NoBaseFolder;
    add.level_mode = c.mode;
    add.zstd_level = c.level;
    add.threads = c.threads;
    add.quiet = true;
    add.overwrite_mode = OverwriteMode::Overwrite;
    testing::RingWatch ring;
    auto added = create_archive(add);
    ring.stop();
    ASSERT_TRUE(added) << added.error().message;
    ASSERT_EQ(BYTES_DONE.load(), BYTES_TOTAL.load());  // all of it at the end

    const std::vector<testing::RingSample>& samples = ring.samples();
    const std::uint64_t final_size = std::filesystem::file_size(add.archive_path);
    // Coded bytes wait in the volume's write buffer, and a block's in its
    // frame, before they count as written.
    const std::uint64_t waiting = kVolumeBufferSize + (c.mode == LevelMode::Maximum ? kFrameSize : 0);
    const double lead = testing::worst_ring_lead(samples, final_size, waiting);
    const double lag = testing::worst_ring_lag(samples, final_size);
    const double run = testing::ring_run_seconds(samples);
    const double still = testing::longest_still_while_reading(samples, c.files * c.file_size / 4);
    const auto in_run = std::count_if(samples.begin(), samples.end(),
                                      [](const testing::RingSample& s) { return s.total != 0 && s.done < s.total; });
    SCOPED_TRACE(fmt::format("{} samples in {:.3f} s: at most {:.1f} points ahead, {:.1f} behind; still for {:.3f} s "
                             "while reading",
                             in_run, run, 100 * lead, 100 * lag, still));
    EXPECT_GE(in_run, 5);  // the add was watched while it ran
    // The output share tells the coder's progress to within half a point.
    EXPECT_LE(lead, 0.005) << "the ring is never ahead of the coder";
    EXPECT_LE(lag, 0.10) << "nor more than 10 points behind it";
    EXPECT_LT(still, run / 2) << "and it moves while the input is read";
  }
}

// What the reader shows after each read of an entry's data, against the
// share of the entry decoded so far.
TEST(ReadingProgress, StaysWithinTheShareOfTheEntryDecoded) {
  TempDir dir;
  // Its first megabyte is noise, the rest zeros: almost all of the archive's
  // bytes lie at its start, so they are read long before the work is done.
  Bytes content(48 * MiB, 0);
  const Bytes head = noise(MiB, 7);
  std::copy(head.begin(), head.end(), content.begin());
  testing::write_file(dir / "big.bin", content);
  for (LevelMode mode : {LevelMode::Zstd, LevelMode::Maximum}) {
    JobOptions add;
    add.archive_path = dir / fmt::format("big{}.qob", static_cast<int>(mode));
    add.names = {dir / "big.bin"};
    add.path_mode = PathMode::NamesOnly;
    add.level_mode = mode;
    add.zstd_level = 3;
    add.quiet = true;
    ASSERT_TRUE(create_archive(add));
    for (std::uint64_t threads : {1, 4}) {
      SCOPED_TRACE(fmt::format("engine {}, -mt{}", static_cast<int>(mode), threads));
      JobOptions read;
      read.archive_path = add.archive_path;
      read.threads = threads;
      auto opened = open_archive(read);
      ASSERT_TRUE(opened) << opened.error().message;
      ArchiveReader& reader = **opened;
      read_blocks_ahead(reader, read);
      auto record = read_archive_record(reader);
      ASSERT_TRUE(record && std::holds_alternative<EntryRecord>(*record));
      const double total = static_cast<double>(BYTES_TOTAL.load());
      Bytes buffer(kArchiveReadBufferSize);
      std::uint64_t produced = 0;
      double worst_lead = -1;
      while (produced < content.size()) {
        auto got = reader.payload().read(std::span(buffer).first(std::min(buffer.size(), content.size() - produced)));
        ASSERT_TRUE(got && *got > 0);
        produced += *got;
        const double shown = static_cast<double>(BYTES_DONE.load()) / total;
        worst_lead = std::max(worst_lead, shown - static_cast<double>(produced) / static_cast<double>(content.size()));
      }
      EXPECT_LE(worst_lead, 0.01);
      ASSERT_TRUE(read_stored_crc(reader));
      ASSERT_TRUE(read_archive_record(reader));
      ASSERT_TRUE(verify_archive_end(reader));
      EXPECT_GE(static_cast<double>(BYTES_DONE.load()) / total, 0.99);  // and all of it at the end
    }
  }
}

// The rule itself: the position bounds what is shown, and so does the share
// of a plain file produced while it is produced; a filtered entry or a
// folder leaves the position alone; a limit holds it back; what is shown
// never goes down.
TEST(ReadingProgress, TheBoundOfAnEntry) {
  BYTES_DONE = 0;
  BYTES_HELD = 0;
  ReadProgress progress;
  progress.follow(nullptr, 1000);
  constexpr std::uint64_t kRecord = UINT64_MAX - 1;
  struct Step {
    const char* what;
    std::uint64_t begins = UINT64_MAX, reached = 0, produced = 0;
    std::uint64_t shown;
    std::uint64_t limit = 0;  // 0: none set at this step
  };
  const Step steps[] = {
      {"the header is behind", UINT64_MAX, 100, 0, 100},
      {"a record is read", kRecord, 150, 20, 100},
      {"a file of 1,000 bytes begins", 1000, 0, 0, 100},
      {"its input is read far ahead", UINT64_MAX, 900, 0, 100},
      {"a tenth decoded", UINT64_MAX, 0, 100, 190},
      {"half decoded", UINT64_MAX, 0, 400, 550},
      {"whole: the position again", UINT64_MAX, 0, 500, 900},
      {"a filtered entry begins", 0, 0, 0, 900},
      {"its input", UINT64_MAX, 950, 10, 950},
      {"the position never goes back", UINT64_MAX, 920, 0, 950},
      {"a limit holds the figure back", UINT64_MAX, 1000, 0, 960, 960},
      {"a lower limit lowers nothing", UINT64_MAX, 0, 0, 960, 900},
      {"a higher one lets it on", UINT64_MAX, 0, 0, 1000, 5000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.limit) progress.limit(s.limit);
    if (s.begins == kRecord) progress.record_begins();
    else if (s.begins != UINT64_MAX) progress.entry_begins(s.begins);
    if (s.reached) progress.reached(s.reached);
    if (s.produced) progress.produced(s.produced);
    EXPECT_EQ(BYTES_DONE.load(), s.shown);
  }
  EXPECT_EQ(progress.unlimited(), 1000u);
}

}  // namespace
}  // namespace quobra
