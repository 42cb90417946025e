// Deflate recompression in memory that stays within one bound whatever the
// input: many small gzip files that each expand a thousand times, encoded
// on six workers under a small bound, then added, tested and extracted.
// The resident peak of this process (VmHWM) is read around each step. A
// test program of its own, so that no other test's memory shows in the
// peak.

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "adders/entry_encoder.h"
#include "commands/add_command.h"
#include "commands/extract_command.h"
#include "commands/terminal_console.h"
#include "commands/test_command.h"
#include "recomp/recomp_budget.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t MiB = 1048576;

// `zeros` bytes of zeros as one gzip member at level 9, made a piece at a
// time; `tag` makes every file's bytes different.
Bytes gzip_of_zeros(std::uint64_t zeros, unsigned tag) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string head = fmt::format("bomb {}\n", tag);
  Bytes piece(MiB, 0);
  std::copy(head.begin(), head.end(), piece.begin());
  Bytes out;
  Bytes buffer(1 << 16);
  for (std::uint64_t left = zeros; left > 0;) {
    const std::uint64_t n = std::min<std::uint64_t>(left, piece.size());
    left -= n;
    z.next_in = piece.data();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), buffer.data(), z.next_out);
    } while (z.avail_out == 0);
    std::fill(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(head.size()), 0);
  }
  deflateEnd(&z);
  return out;
}

// A line of /proc/self/status in bytes ("VmHWM", "VmRSS").
std::uint64_t status_bytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  return 0;
}

// Starts the peak afresh from what is resident now; false when the system
// does not allow it.
bool reset_peak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (!f) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

struct PeakOf {
  CommandOutcome outcome;
  std::uint64_t growth = 0;  // peak above what was resident before
};

template <class F>
PeakOf peak_of(F&& run) {
  const bool fresh = reset_peak();
  const std::uint64_t before = status_bytes("VmRSS");
  PeakOf result{run(), 0};
  const std::uint64_t peak = status_bytes("VmHWM");
  result.growth = fresh && peak > before ? peak - before : 0;
  EXPECT_TRUE(fresh) << "cannot reset the peak: the bound is not checked";
  return result;
}

JobOptions job(CommandCode command, const std::string& archive) {
  JobOptions options;
  options.command = command;
  options.archive_path = archive;
  options.threads = 6;
  options.quiet = true;
  options.level_mode = LevelMode::Zstd;
  options.zstd_level = 15;  // the lowest level that recompresses
  return options;
}

// Counts what an encoder writes, and keeps nothing.
class CountingWriter : public ByteWriter {
 public:
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    bytes += data.size();
    return {};
  }
  std::uint64_t bytes = 0;
};

constexpr std::uint64_t kBound = 256 * MiB;
constexpr unsigned kBombs = 40;
constexpr unsigned kLargeBomb = 7;  // 288 MiB of zeros: more than the bound
constexpr std::uint64_t kBombPlain = 32 * MiB;

// Forty gzip files of 32 MiB of zeros each (about 33 KB), one of 288 MiB,
// in <dir>/in, under a recompression bound of 256 MiB while it lives.
struct Bombs {
  TempDir dir;
  std::string in = dir / "in";
  std::vector<Bytes> files;
  std::vector<AddEntry> entries;
  std::uint64_t saved = recomp_budget().capacity();

  Bombs() {
    std::filesystem::create_directory(in);
    for (unsigned i = 0; i < kBombs; ++i) {
      files.push_back(gzip_of_zeros(i == kLargeBomb ? 288 * MiB : kBombPlain, i));
      AddEntry e;
      e.entry_name = fmt::format("bomb{:02}.gz", i);
      e.disk_path = in + "/" + e.entry_name;
      e.size = files.back().size();
      e.mode = 0644;
      e.mtime = 1700000000;
      testing::write_file(e.disk_path, files.back());
      entries.push_back(e);
    }
    recomp_budget().set_capacity(kBound);
    recomp_budget().reset_peak();
  }
  ~Bombs() { recomp_budget().set_capacity(saved); }
};

// Six workers take the bombs in turn and encode them as every adder does.
// Nothing but the files, their containers and the analyses is held, so the
// process's peak shows what recompression holds.
TEST(RecompMemory, SixWorkersOnFortyGzipBombsStayWithinTheBound) {
  Bombs bombs;
  JobOptions options = job(CommandCode::Add, bombs.dir / "unused.qob");
  std::vector<std::expected<EntryOutcome, CommandError>> outcomes(kBombs, EntryOutcome{});
  const PeakOf peak = peak_of([&]() -> CommandOutcome {
    std::atomic<unsigned> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w) {
      workers.emplace_back([&] {
        std::vector<std::uint8_t> buffer(kAddReadBufferSize);
        for (unsigned i; (i = next++) < kBombs;) {
          CountingWriter out;
          outcomes[i] = encode_entry(out, bombs.entries[i], options, EncodeFlags{false, true}, buffer);
        }
      });
    }
    for (auto& worker : workers) worker.join();
    return 0;
  });
  for (unsigned i = 0; i < kBombs; ++i) {
    ASSERT_TRUE(outcomes[i]) << outcomes[i].error().message;
    EXPECT_EQ(outcomes[i]->recompressed, i != kLargeBomb) << i;
  }
  EXPECT_LE(recomp_budget().peak(), kBound);
  EXPECT_GT(recomp_budget().peak(), 2 * kBombPlain) << "several streams were held at once";
  EXPECT_EQ(recomp_budget().in_use(), 0u);
  // Besides the bound: the workers' read buffers and rebuild windows.
  EXPECT_LE(peak.growth, kBound + 32 * MiB) << "peak, MiB: " << peak.growth / MiB;
}

// The same bombs through the commands: added with six threads under a
// bound large enough for the 288 MiB stream, then tested and extracted
// under the small one, byte for byte: that stream's plain bytes are set
// aside in a temporary file. Reading also holds the Zstandard window of the
// strong levels (128 MiB) and the read-ahead.
TEST(RecompMemory, GzipBombsRoundTripWithinTheBound) {
  Bombs bombs;
  JobOptions add = job(CommandCode::Add, bombs.dir / "bombs.qob");
  add.names = {bombs.in};
  recomp_budget().set_capacity(kBound * 2);
  const CommandOutcome added = create_archive(add);
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_LE(recomp_budget().peak(), kBound * 2);
  EXPECT_GT(recomp_budget().peak(), 288 * MiB) << "the large stream was recompressed";
  recomp_budget().set_capacity(kBound);
  constexpr std::uint64_t kReadingOther = 192 * MiB;

  recomp_budget().reset_peak();
  const PeakOf tested = peak_of([&] { return run_test_command(job(CommandCode::Test, bombs.dir / "bombs.qob")); });
  ASSERT_TRUE(tested.outcome) << tested.outcome.error().message;
  EXPECT_LE(recomp_budget().peak(), kBound);
  EXPECT_LE(tested.growth, kBound + kReadingOther) << "peak while testing, MiB: " << tested.growth / MiB;

  JobOptions extract = job(CommandCode::ExtractWithPaths, bombs.dir / "bombs.qob");
  extract.destination_dir = bombs.dir / "out";
  const PeakOf extracted = peak_of([&] { return extract_archive(extract); });
  ASSERT_TRUE(extracted.outcome) << extracted.outcome.error().message;
  EXPECT_LE(extracted.growth, kBound + kReadingOther) << "peak while extracting, MiB: " << extracted.growth / MiB;
  for (unsigned i = 0; i < kBombs; ++i) {
    const std::string& name = bombs.entries[i].entry_name;
    EXPECT_TRUE(testing::read_file(bombs.dir / ("out" + bombs.in + "/" + name)) == bombs.files[i]) << name;
  }
  EXPECT_EQ(recomp_budget().in_use(), 0u);
}

}  // namespace
}  // namespace quobra
