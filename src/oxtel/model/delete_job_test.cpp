// The window's delete job, in a test program linked as oxtel is (the same
// libraries, static where the program takes them static), beside `quobra d`
// of the same archive: Zstandard streams made at -m1 and -m3 with several
// threads and a block stream holding Zstandard blocks come out byte for byte
// as the command writes them, and while the job rewrites the archive its
// ring shows no more than the share of the new archive coded.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/listing_test_support.h"
#include "engine/codec_spec.h"
#include "launch/read_job_options.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/model/running_job.h"
#include "qob_format/archive_format.h"
#include "split/volume_format.h"
#include "util/child_process_for_tests.h"
#include "util/progress_state.h"
#include "util/ring_watch_for_tests.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

const std::string kQuobra = std::string(QUOBRA_BINARY_DIR) + "/bin/quobra";
constexpr std::string_view kVictim = "notes/3.txt";
// File sizes, of testing::repeating_lines: enough for the bytes to tell the
// coders apart (they part after a megabyte or so of it), and enough for the
// archives to be large beside the 256 KiB pieces in which they are read and
// written, so that the ring is measured in steps of a few per cent.
constexpr std::size_t kSmall = 400000, kLarge = 2000000;

// notes/0.txt … notes/5.txt, about `each` bytes each but for the one the
// tests delete, which is small: the old archive's share and the new one's
// then differ little, and the ring's figure can be set beside the second.
std::vector<std::pair<std::string, std::string>> note_files(std::size_t each) {
  std::vector<std::pair<std::string, std::string>> files;
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::string name = fmt::format("notes/{}.txt", i);
    files.emplace_back(name, testing::repeating_lines(name == kVictim ? 4096 : each + 997 * i, i + 1));
  }
  return files;
}

class WindowDeleteJob : public ::testing::Test {
 protected:
  void SetUp() override {
    place_ = {dir_.path(), dir_ / "home", dir_ / "run"};
    std::filesystem::create_directories(place_.home);
  }

  testing::ProgramRun quobra(const std::vector<std::string>& arguments) {
    return testing::run_program(kQuobra, arguments, place_);
  }

  // The notes packed by `quobra a` at the level, with four threads.
  std::string made_by_quobra(const std::string& level, std::size_t each) {
    const std::string src = dir_ / "src";
    std::filesystem::remove_all(src);
    for (const auto& [name, text] : note_files(each)) {
      std::filesystem::create_directories(std::filesystem::path(src + "/" + name).parent_path());
      testing::write_file(src + "/" + name, text);
    }
    const std::string archive = dir_ / fmt::format("made{}.qob", level);
    const testing::ProgramRun run =
        testing::run_program(kQuobra, {"a", "-q", "-y", level, "-mt4", archive, "notes"}, {src, place_.home, dir_ / "add"});
    EXPECT_EQ(run.status, 0) << run.err;
    return archive;
  }

  // The notes as a block stream: two Zstandard blocks around an LZMA2 one,
  // then the end record's block.
  std::string zstd_blocks(std::size_t each) {
    testing::RawArchive raw;
    std::vector<std::size_t> cuts = {0};
    for (const auto& [name, text] : note_files(each)) {
      if (name == "notes/2.txt" || name == "notes/4.txt") cuts.push_back(raw.bytes().size() - kFixedHeaderSize);
      raw.file(name, 1700000000, text);
    }
    cuts.push_back(raw.bytes().size() - kFixedHeaderSize);
    raw.end();
    const std::string archive = dir_ / "blocks.qob";
    testing::write_file(archive, raw.blocked(cuts, {zstd_codec(3), lzma2_codec(1 << 20, 3, 0, 2), zstd_codec(9),
                                                    kEndBlockCodec}));
    return archive;
  }

  // The job as the browser starts it on `archive`, deleting kVictim.
  static JobMsg delete_in_window(const std::string& archive) {
    reset_shared_progress();
    BYTES_WRITTEN = 0;
    DeleteJob job{build_read_job_options(archive, std::nullopt), {}, archive, std::nullopt};
    job.selection.names.insert(std::string(kVictim));
    return run_delete_job(std::move(job));
  }

  TempDir dir_;
  testing::ProgramPlace place_;
};

TEST_F(WindowDeleteJob, WritesTheBytesOfQuobraD) {
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"-m1", made_by_quobra("-m1", kSmall)}, {"-m3", made_by_quobra("-m3", kSmall)},
      {"Zstandard blocks", zstd_blocks(kSmall)}};
  for (const auto& [label, archive] : archives) {
    SCOPED_TRACE(label);
    const std::string by_command = dir_ / "by-command.qob", by_window = dir_ / "by-window.qob";
    std::filesystem::copy_file(archive, by_command, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(archive, by_window, std::filesystem::copy_options::overwrite_existing);
    const testing::ProgramRun command = quobra({"d", "-q", by_command, std::string(kVictim)});
    ASSERT_EQ(command.status, 0) << command.err;
    const JobMsg msg = delete_in_window(by_window);
    const auto* failed = std::get_if<FailedMsg>(&msg);
    ASSERT_EQ(failed, nullptr) << failed->error.message;
    const auto& deleted = std::get<DeletedMsg>(msg);
    EXPECT_EQ(deleted.deleted, 1u);
    EXPECT_TRUE(std::ranges::none_of(deleted.listing.rows, [](const ListingRow& row) { return row.name == kVictim; }));
    EXPECT_TRUE(testing::read_file(by_window) == testing::read_file(by_command))
        << testing::size_of(by_window) << " bytes against " << testing::size_of(by_command);
  }
}

// The ring (BYTES_DONE of BYTES_TOTAL) against the share of the new archive
// written, while the job rewrites it; listing it again afterwards counts
// afresh against the new archive's size and is left out.
TEST_F(WindowDeleteJob, RingStaysWithinTheShareCoded) {
  const std::vector<std::pair<std::string, std::string>> archives = {{"-m3", made_by_quobra("-m3", kLarge)},
                                                                     {"Zstandard blocks", zstd_blocks(kLarge)}};
  for (const auto& [label, archive] : archives) {
    SCOPED_TRACE(label);
    const std::uint64_t old_size = testing::size_of(archive);
    testing::RingWatch ring;
    const JobMsg msg = delete_in_window(archive);
    ring.stop();
    const auto* failed = std::get_if<FailedMsg>(&msg);
    ASSERT_EQ(failed, nullptr) << failed->error.message;
    std::vector<testing::RingSample> rewriting;
    for (const testing::RingSample& s : ring.samples())
      if (s.total == old_size) rewriting.push_back(s);
    EXPECT_GT(rewriting.size(), 20u);  // the rewrite was watched while it ran
    // Coded bytes wait in the file's write buffer before they count.
    EXPECT_LE(testing::worst_ring_lead(rewriting, testing::size_of(archive), kVolumeBufferSize), 0.10);
    EXPECT_FALSE(testing::ring_went_down(rewriting));
  }
}

}  // namespace
}  // namespace quobra
