// The threaded adders: the same bytes with and without threads, the first
// failure in order deciding, worker exceptions and cancellation, part files
// that never outlive the command, and an interrupted quobra leaving nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "adders/parallel_adder.h"
#include "adders/pipelined_adder.h"
#include "commands/add_command.h"
#include "commands/extract_command.h"
#include "util/owned_temporaries.h"
#include "util/memory_streams.h"
#include "util/progress_state.h"
#include "util/open_files_for_tests.h"
#include "util/temp_dir_for_tests.h"
#include "util/wait_for_tests.h"
#include "workers/memory_budget.h"
#include "workers/spool.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t MiB = 1048576;


// An archive sink that keeps the block stream in memory.
class MemorySink : public ArchiveSink {
 public:
  // The vector is borrowed and must outlive the sink. The adder takes over the sink, but the bytes
  // stay with the caller, who reads them after the run.
  explicit MemorySink(Bytes* out) : out_(out) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    out_->insert(out_->end(), data.begin(), data.end());
    return {};
  }
  // Succeeds with a null writer, as there are no volumes behind this sink to hand back.
  IoResult<std::unique_ptr<VolumeWriter>> finish() override { return std::unique_ptr<VolumeWriter>(); }

 private:
  Bytes* out_;
};

// A linear congruential generator whose state wraps at 32 bits; the top byte is used because the
// low bits of such a generator repeat soon. The same seed gives the same bytes: with seed 0 the
// first state is 1013904223, so the first byte is 60. The result hardly compresses, which the
// spill test relies on.
Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
  return b;
}

// The word number comes from the length so far, so neighbouring lines differ: with seed 1 the
// first line is "word0" and 30 characters long, so the next starts with "word30". The last line is
// cut to reach exactly n.
std::string prose(std::size_t n, int seed) {
  std::string s;
  while (s.size() < n) s += fmt::format("word{} and line {} of the notes\n", s.size() % 131, seed);
  s.resize(n);
  return s;
}

// A folder of small text and binary files with their entries.
struct Corpus {
  TempDir dir;
  std::vector<AddEntry> entries;
  std::string archive;

  // Entry 0 is the folder itself, so file i is entry i + 1 and a Corpus of 12 files has 13
  // entries. Even numbers are binary noise and odd ones text, each with its own size; the tests
  // count on this numbering when they break one entry or look for its name in the output.
  explicit Corpus(int files = 12) {
    ::mkdir((dir / "in").c_str(), 0755);
    archive = dir / "out.qob";
    AddEntry folder;
    folder.disk_path = dir / "in";
    folder.entry_name = "in";
    folder.folder = true;
    folder.mode = 0755;
    entries.push_back(folder);
    for (int i = 0; i < files; ++i) {
      std::string name = fmt::format("f{:02}.{}", i, i % 2 ? "txt" : "bin");
      std::string path = dir / ("in/" + name);
      if (i % 2) testing::write_file(path, prose(20000 + 977 * i, i));
      else testing::write_file(path, noise(15000 + 1231 * i, i));
      add_file("in/" + name, path);
    }
  }
  void add_file(std::string name, std::string path) {
    AddEntry e;
    e.disk_path = std::move(path);
    e.entry_name = std::move(name);
    e.mode = 0644;
    // A fixed time, not the one on disk, keeps the entry independent of when the test wrote the
    // file.
    e.mtime = 1700000000;
    struct stat st {};
    // A path that cannot be read by stat is still added, with its size left alone; the
    // skipped-file test needs such an entry.
    if (::stat(e.disk_path.c_str(), &st) == 0) e.size = static_cast<std::uint64_t>(st.st_size);
    entries.push_back(std::move(e));
  }
  // Part files lie beside the archive, so the top folder is searched and not "in". A file without
  // a name cannot show up here.
  bool no_part_files() const {
    for (const auto& name : testing::list_folder(dir.path()))
      if (name.find(".part") != std::string::npos || name.ends_with(".tmp")) return false;
    return true;
  }
};

// Groups of consecutive entries, `per` entries each, all with one codec.
MaximumPlan plan_of(std::size_t entries, std::size_t per, CodecSpec codec) {
  MaximumPlan plan;
  for (std::size_t i = 0; i < entries; i += per) {
    PlannedGroup g;
    // The last group takes what remains: 13 entries at 4 each give groups of 4, 4, 4 and 1.
    for (std::size_t j = i; j < std::min(entries, i + per); ++j) g.entries.push_back(j);
    g.codec = codec;
    plan.groups.push_back(g);
  }
  return plan;
}

JobOptions options_for(const std::string& archive, bool quiet = false) {
  JobOptions o;
  o.archive_path = archive;
  o.quiet = quiet;
  // Tests that write the same archive path several times need the earlier one replaced without a
  // question.
  o.overwrite_mode = OverwriteMode::Overwrite;
  return o;
}

struct ParallelRun {
  std::expected<ParallelAddResult, CommandError> result;
  Bytes bytes;
  std::string out, err;
};

ParallelRun run_parallel(const Corpus& corpus, const MaximumPlan& plan, bool threaded, bool quiet = false) {
  // The result starts as an error, so it cannot pass for a success before the adder has assigned
  // it.
  ParallelRun run{std::unexpected(CommandError{}), {}, {}, {}};
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The sink writes straight into run.bytes, so after a failure the vector holds whatever had gone
  // out before it.
  run.result = add_entries_parallel(std::make_unique<MemorySink>(&run.bytes), plan, corpus.entries,
                                    options_for(corpus.archive, quiet), EncodeFlags{}, threaded, corpus.archive);
  run.err = ::testing::internal::GetCapturedStderr();
  run.out = ::testing::internal::GetCapturedStdout();
  return run;
}

const CodecSpec kSmallLzma2 = lzma2_codec(MiB, 3, 0, 2);

TEST(ParallelAdder, ThreadsChangeNothingInTheBytes) {
  Corpus corpus;
  // With 13 entries these sizes give 13 groups of one, then groups of 4, 4, 4 and 1, then one
  // group holding everything.
  for (std::size_t per : {1u, 4u, 13u}) {
    MaximumPlan plan = plan_of(corpus.entries.size(), per, kSmallLzma2);
    ParallelRun threaded = run_parallel(corpus, plan, true);
    // A second threaded run catches bytes that depend on which worker happens to finish first,
    // even where one run matches the sequential bytes by luck.
    ParallelRun again = run_parallel(corpus, plan, true);
    ParallelRun sequential = run_parallel(corpus, plan, false);
    ASSERT_TRUE(threaded.result) << threaded.result.error().message;
    ASSERT_TRUE(sequential.result);
    EXPECT_EQ(threaded.bytes, sequential.bytes) << per;
    EXPECT_EQ(threaded.bytes, again.bytes) << per;
    EXPECT_EQ(threaded.out, sequential.out) << "lines in plan order";
    EXPECT_EQ(threaded.result->stats.entries_written, corpus.entries.size());
    EXPECT_TRUE(threaded.out.starts_with("Adding    in/\nAdding    in/f00.bin\n")) << threaded.out;
    EXPECT_TRUE(corpus.no_part_files());
  }
}

TEST(ParallelAdder, EndBlockClosesTheStream) {
  // Without files the folder is the one entry, so the plan is a single group that holds no file
  // data.
  Corpus corpus(0);
  ParallelRun run = run_parallel(corpus, plan_of(1, 1, kSmallLzma2), true, true);
  ASSERT_TRUE(run.result);
  // Last bytes: the end block's frames, its u32 0 and the stream's 0x00.
  ASSERT_GT(run.bytes.size(), 9u);
  EXPECT_EQ(Bytes(run.bytes.end() - 5, run.bytes.end()), (Bytes{0, 0, 0, 0, 0}));
  EXPECT_EQ(run.out, "");
}

TEST(ParallelAdder, TheFirstFailureInPlanOrderDecides) {
  Corpus corpus(8);  // entries 0..8; groups of 2: {0,1} {2,3} {4,5} {6,7} {8}
  // A folder read as a file fails with a read error: put one into group 2 and one into group 3.
  corpus.entries[4].disk_path = corpus.dir / "in";
  // Two different folders make the message tell which failure was reported. A worker may reach
  // this one in group 3 first, yet the one in group 2 has to be returned.
  corpus.entries[7].disk_path = corpus.dir.path();
  MaximumPlan plan = plan_of(corpus.entries.size(), 2, kSmallLzma2);
  for (bool threaded : {true, false}) {
    ParallelRun run = run_parallel(corpus, plan, threaded);
    ASSERT_FALSE(run.result);
    EXPECT_EQ(run.result.error().message,
              fmt::format("Read error on '{}': Is a directory", corpus.dir / "in")) << threaded;
    // Entry numbers run one ahead of file numbers: f02 is entry 3 and ends group 1, f03 is the
    // broken entry 4, and f05 is entry 6 in group 3.
    EXPECT_NE(run.out.find("Adding    in/f02.bin\n"), std::string::npos) << "group 1 was written";
    EXPECT_EQ(run.out.find("f03"), std::string::npos) << "no line of the failed group";
    EXPECT_EQ(run.out.find("f05"), std::string::npos) << "nor of later groups";
    EXPECT_TRUE(corpus.no_part_files());
  }
}

TEST(ParallelAdder, AFileThatCannotBeOpenedIsSkippedWithAWarning) {
  Corpus corpus(3);
  corpus.add_file("in/gone.bin", corpus.dir / "in/gone.bin");
  // Five entries make the groups {0,1} {2,3} {4}, so the missing file is alone in the last one.
  // That group ends up with nothing to write, and the run must still succeed with the other four
  // entries.
  MaximumPlan plan = plan_of(corpus.entries.size(), 2, kSmallLzma2);
  ParallelRun run = run_parallel(corpus, plan, true);
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.err, fmt::format("WARNING: Cannot open '{}': No such file or directory - skipped\n",
                                 corpus.dir / "in/gone.bin"));
  EXPECT_EQ(run.result->stats.skipped, 1u);
  EXPECT_EQ(run.result->stats.entries_written, 4u);
  EXPECT_EQ(run.out.find("gone"), std::string::npos);
}

void throw_in_group_one(std::size_t group) {
  if (group == 1) throw std::runtime_error("worker fault");
}
void cancel_in_group_two(std::size_t group) {
  // The flag is global and stays set after the run, so the test that uses this probe has to clear
  // it, or later adds would be cancelled too.
  if (group == 2) CANCEL_REQUESTED = true;
}

TEST(ParallelAdder, AnExceptionInAWorkerIsAnInternalError) {
  Corpus corpus(6);
  set_group_worker_probe(&throw_in_group_one);
  ParallelRun run = run_parallel(corpus, plan_of(corpus.entries.size(), 2, kSmallLzma2), true);
  // The probe is taken out before the first assertion, because a failed ASSERT leaves the test at
  // once and later tests would run with the probe still in place.
  set_group_worker_probe(nullptr);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().message, "Internal error while compressing.");
  EXPECT_EQ(run.result.error().kind, CommandErrorKind::Fatal);
  EXPECT_TRUE(run.out.starts_with("Adding    in/\nAdding    in/f00.bin\n")) << "group 0 went out first";
  EXPECT_TRUE(corpus.no_part_files());
}

TEST(ParallelAdder, CancelWhileWorkersRun) {
  Corpus corpus(6);
  set_group_worker_probe(&cancel_in_group_two);
  ParallelRun run = run_parallel(corpus, plan_of(corpus.entries.size(), 2, kSmallLzma2), true);
  set_group_worker_probe(nullptr);
  CANCEL_REQUESTED = false;
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().message, "Cancelled.");
  EXPECT_TRUE(corpus.no_part_files());
}

// Set in a worker and read by the test's own thread, hence atomic. The path below needs no such
// care: it is written before the workers start and is just read by them.
std::atomic<bool> g_saw_part_file{false};
std::string g_watched_part_file;
// The part file is nameless where the file system allows it: then it shows
// only as a file this process holds open in the folder.
void wait_for_part_file(std::size_t group) {
  if (group != 2) return;  // group 1 spills meanwhile
  const std::string folder = g_watched_part_file.substr(0, g_watched_part_file.rfind('/'));
  // At most 2000 waits of 10 ms, about 20 seconds. If no part file appears the worker goes on, and
  // the test fails on the flag instead of hanging.
  for (int i = 0; i < 2000 && !g_saw_part_file; ++i) {
    struct stat st {};
    if (::stat(g_watched_part_file.c_str(), &st) == 0 || testing::largest_nameless_file(::getpid(), folder) > 0)
      g_saw_part_file = true;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(ParallelAdder, ALargeGroupSpillsIntoItsPartFileWhichIsGoneAfterwards) {
  // 32 groups give each Spool 8 MiB; 9 MiB of noise through a fast coder spills.
  Corpus corpus(0);
  testing::write_file(corpus.dir / "in/big", noise(9 * MiB, 7));
  corpus.add_file("in/big", corpus.dir / "in/big");
  // The folder, the big file and these 30 small ones make 32 entries, one group each; the number
  // of groups is what brings the limit down to 8 MiB.
  for (int i = 0; i < 30; ++i) {
    testing::write_file(corpus.dir / fmt::format("in/s{}", i), prose(100, i));
    corpus.add_file(fmt::format("in/s{}", i), corpus.dir / fmt::format("in/s{}", i));
  }
  MaximumPlan plan = plan_of(corpus.entries.size(), 1, zstd_codec(1));  // entry 1 (big) is group 1
  ASSERT_EQ(plan.groups.size(), 32u);
  EXPECT_EQ(group_spool_limit(32), 8 * MiB);

  // This must be the name the adder gives the part file of group 1, with this process's tag, and
  // it must be set before the probe can run.
  g_watched_part_file = part_file_name(corpus.archive, 1) + own_temporary_tag();
  g_saw_part_file = false;
  set_group_worker_probe(&wait_for_part_file);
  ParallelRun threaded = run_parallel(corpus, plan, true, true);
  set_group_worker_probe(nullptr);
  ASSERT_TRUE(threaded.result) << threaded.result.error().message;
  EXPECT_TRUE(g_saw_part_file) << "the part file exists while the workers run";
  EXPECT_EQ(threaded.out, "") << "a quiet job prints no Adding lines";
  EXPECT_TRUE(corpus.no_part_files());
  // Compared with a run without threads, to show that a group read back from its part file gives
  // the same bytes as one that never left the command's own thread.
  ParallelRun sequential = run_parallel(corpus, plan, false, true);
  EXPECT_EQ(threaded.bytes, sequential.bytes);
}

TEST(ParallelAdder, TheMemoryBudgetChangesOnlyTheTiming) {
  Corpus corpus;
  MaximumPlan plan = plan_of(corpus.entries.size(), 2, kSmallLzma2);
  ParallelRun free_run = run_parallel(corpus, plan, true, true);
  MemoryBudget& budget = worker_memory_budget();
  // The budget is shared by the whole process, so its capacity is put back before any assertion
  // can leave the test.
  const std::uint64_t saved = budget.capacity();
  // A request above the capacity is cut to it, so every lease shrinks to 1 and fills the budget by
  // itself; the workers then have to take turns.
  budget.set_capacity(1);  // one worker at a time
  ParallelRun tight = run_parallel(corpus, plan, true, true);
  budget.set_capacity(saved);
  ASSERT_TRUE(free_run.result);
  ASSERT_TRUE(tight.result);
  EXPECT_EQ(free_run.bytes, tight.bytes);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(ParallelAdder, SpoolLimitsPerGroupCount) {
  // The values fit 256 MiB divided by the number of groups and held between 8 and 64 MiB: 8 groups
  // get 32 MiB, 2 would get 128 and are cut to 64, and 1000 would get far less than 8 and are
  // raised to it.
  const std::vector<std::pair<std::size_t, std::uint64_t>> cases = {
      {1, 64 * MiB}, {2, 64 * MiB}, {4, 64 * MiB}, {8, 32 * MiB}, {16, 16 * MiB}, {32, 8 * MiB}, {1000, 8 * MiB}};
  for (auto [groups, limit] : cases) EXPECT_EQ(group_spool_limit(groups), limit) << groups;
  // The LZMA2 estimate must be over six times the 16 MiB dictionary, as the encoder's match search
  // needs tables of its own; the PPMd one is just its model memory.
  EXPECT_GT(coder_memory_estimate(lzma2_codec(16 * MiB, 3, 0, 2)), 100 * MiB);
  EXPECT_EQ(coder_memory_estimate(ppmd_codec(8, 64 * MiB)), 64 * MiB);
}

TEST(MemoryBudget, LeasesWaitForRoomAndAreCutToTheCapacity) {
  MemoryBudget budget(100);
  {
    auto a = budget.acquire(60);
    auto big = std::thread([&] {
      auto b = budget.acquire(1000);  // cut to 100: waits until a is back
      EXPECT_EQ(b.bytes(), 100u);
    });
    // Gives the other thread time to reach its request. The 60 bytes seen next show that a waiting
    // request is not counted as in use.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(budget.in_use(), 60u);
    // Must come before the join: the thread is waiting for these bytes, and joining first would
    // block both for good.
    a.release();
    big.join();
  }
  EXPECT_EQ(budget.in_use(), 0u);
  EXPECT_EQ(budget.peak(), 100u);
  std::vector<std::thread> workers;
  for (int i = 0; i < 8; ++i)
    workers.emplace_back([&] {
      // Each lease ends with its round of the loop. Three leases of 30 fit into 100 and a fourth
      // would make 120, so eight threads keep running into the limit.
      for (int j = 0; j < 50; ++j) auto lease = budget.acquire(30);
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(budget.in_use(), 0u);
  EXPECT_LE(budget.peak(), 100u);
}

// Pipelined adder ---------------------------------------------------------

struct PipelineRun {
  std::expected<void, CommandError> result;
  Bytes bytes;
  AddStats stats;
  std::string out;
};

PipelineRun run_pipeline(const Corpus& corpus, std::uint64_t threads) {
  PipelineRun run;
  VectorWriter writer;
  std::vector<std::size_t> order(corpus.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const JobOptions options = options_for(corpus.archive);
  ::testing::internal::CaptureStdout();
  // One thread selects the sequential adder, whose bytes and lines are the reference for the
  // pipelined runs.
  run.result = threads >= 2 ? add_entries_pipelined(writer, corpus.entries, order, options, EncodeFlags{}, threads,
                                                    corpus.archive, run.stats)
                            : add_entries_sequential(writer, corpus.entries, order, options, EncodeFlags{}, run.stats);
  run.out = ::testing::internal::GetCapturedStdout();
  run.bytes = std::move(writer.bytes);
  return run;
}

TEST(PipelinedAdder, BatchesAndLimits) {
  struct Case {
    std::uint64_t threads;
    std::size_t entries, batch;
    std::uint64_t limit;
  };
  // A batch is three entries per thread, but no more than there are and at least 1: 8 threads with
  // 100 entries give 24. The limit is 256 MiB divided by the batch and held between 1 and 32 MiB:
  // a batch of 24 gives 11184810 bytes, 6 would give over 42 MiB and is cut to 32, and 600 would
  // give under 1 MiB and is raised to it.
  const std::vector<Case> cases = {
      {2, 10, 6, 32 * MiB}, {8, 24, 24, 11184810}, {8, 100, 24, 11184810}, {32, 96, 96, 2796202}, {2, 0, 1, 32 * MiB},
      {200, 1000, 600, MiB}};
  for (const auto& c : cases) {
    EXPECT_EQ(pipeline_batch_size(c.threads, c.entries), c.batch);
    EXPECT_EQ(pipeline_spool_limit(pipeline_batch_size(c.threads, c.entries)), c.limit);
  }
}

TEST(PipelinedAdder, HandsTheWriterTheSequentialBytes) {
  Corpus corpus(9);  // ten entries: batches of 6 and 4 with two threads
  PipelineRun sequential = run_pipeline(corpus, 1);
  PipelineRun piped = run_pipeline(corpus, 2);
  ASSERT_TRUE(sequential.result);
  ASSERT_TRUE(piped.result) << piped.result.error().message;
  EXPECT_EQ(piped.bytes, sequential.bytes);
  EXPECT_EQ(piped.out, sequential.out);
  EXPECT_EQ(piped.stats.entries_written, 10u);
  EXPECT_TRUE(corpus.no_part_files());
}

TEST(PipelinedAdder, FirstFailureInEntryOrderAndWorkerExceptions) {
  Corpus corpus(9);
  // Entry 8 is f07, and the second batch holds entries 6 to 9. Entries are appended one by one
  // here, so f05 and f06 of the same batch still go out, whereas the parallel adder drops the
  // whole failed group.
  corpus.entries[8].disk_path = corpus.dir / "in";  // second batch
  PipelineRun run = run_pipeline(corpus, 2);
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().message, fmt::format("Read error on '{}': Is a directory", corpus.dir / "in"));
  EXPECT_NE(run.out.find("f06.bin"), std::string::npos) << "entries before it are appended";
  EXPECT_EQ(run.out.find("f07"), std::string::npos);
  EXPECT_TRUE(corpus.no_part_files());

  // A different exception type from the one in the parallel test, to be reported in the same
  // words.
  set_entry_worker_probe([](std::size_t position) {
    if (position == 3) throw std::bad_alloc();
  });
  // Entry 8 still points at a folder, but position 3 comes before it, so the worker's exception
  // decides.
  PipelineRun faulty = run_pipeline(corpus, 2);
  set_entry_worker_probe(nullptr);
  ASSERT_FALSE(faulty.result);
  EXPECT_EQ(faulty.result.error().message, "Internal error while compressing.");
  EXPECT_TRUE(corpus.no_part_files());
}

// Whole command -----------------------------------------------------------

class ScopedSeq {
 public:
  explicit ScopedSeq(bool on) {
    // The value is copied because setting the variable may invalidate the pointer from getenv.
    // Without a variable saved_ holds nothing, which lets the destructor tell "not set" from "set
    // but empty".
    if (const char* old = std::getenv("QUOBRA_SEQ")) saved_ = old;
    if (on) ::setenv("QUOBRA_SEQ", "", 1);
    else ::unsetenv("QUOBRA_SEQ");
  }
  ~ScopedSeq() {
    if (saved_) ::setenv("QUOBRA_SEQ", saved_->c_str(), 1);
    else ::unsetenv("QUOBRA_SEQ");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(AddCommand, QuobraSeqEvenEmptyTurnsThreadsOff) {
  ScopedSeq seq(true);
  EXPECT_FALSE(parallel_enabled(8));
  // Built while the first one is alive and destroyed before it, so the settings are undone in
  // reverse order and the environment ends as it began.
  ScopedSeq off(false);
  EXPECT_TRUE(parallel_enabled(2));
  EXPECT_FALSE(parallel_enabled(1));
}

TEST(AddCommand, EveryLevelGivesTheSameArchiveWithAndWithoutThreads) {
  Corpus corpus(16);
  struct Level {
    LevelMode mode;
    std::int32_t zstd;
  };
  for (Level level : {Level{LevelMode::Maximum, 0}, Level{LevelMode::Zstd, 3}, Level{LevelMode::Store, 0}}) {
    std::vector<Bytes> archives;
    // Two runs with threads, then one without: the second is compared with the first for
    // repeatability, the third for equality with the sequential path.
    for (bool seq : {false, false, true}) {
      ScopedSeq env(seq);
      JobOptions o = options_for(corpus.archive, true);
      o.names = {corpus.dir / "in"};
      o.path_mode = PathMode::NamesOnly;
      o.level_mode = level.mode;
      o.zstd_level = level.zstd;
      o.threads = 4;
      auto outcome = create_archive(o);
      ASSERT_TRUE(outcome) << outcome.error().message;
      // Read at once, since the next run overwrites the same path.
      archives.push_back(testing::read_file(corpus.archive));
      EXPECT_TRUE(corpus.no_part_files());
    }
    EXPECT_EQ(archives[0], archives[1]) << "run after run";
    EXPECT_EQ(archives[0], archives[2]) << "threads against QUOBRA_SEQ";
  }
  // The maximum-mode archive reads back whole.
  JobOptions o = options_for(corpus.archive, true);
  // The loop ended with a stored archive, so a maximum one is made afresh for the extraction.
  o.level_mode = LevelMode::Maximum;
  o.names = {corpus.dir / "in"};
  o.path_mode = PathMode::NamesOnly;
  o.threads = 4;
  ASSERT_TRUE(create_archive(o));
  JobOptions x = options_for(corpus.archive, true);
  x.command = CommandCode::ExtractWithPaths;
  // Entries are stored under "in/", so the files come back as "back/in/" and their name.
  x.destination_dir = corpus.dir / "back";
  auto extracted = extract_archive(x);
  ASSERT_TRUE(extracted) << extracted.error().message;
  for (const auto& name : testing::list_folder(corpus.dir / "in"))
    EXPECT_EQ(testing::read_file(corpus.dir / ("back/in/" + name)), testing::read_file(corpus.dir / ("in/" + name)))
        << name;
}

TEST(AddCommand, MaximumModePrintsItsBlockLines) {
  Corpus corpus(4);
  JobOptions o = options_for(corpus.archive);
  o.names = {corpus.dir / "in"};
  o.path_mode = PathMode::NamesOnly;
  o.threads = 2;
  ::testing::internal::CaptureStdout();
  auto outcome = create_archive(o);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(outcome);
  // The folder counts as an entry of the binary block, next to f00 and f02; f01 and f03 make up
  // the text block. The blocks are written one after the other, so f02 is listed before f01.
  EXPECT_TRUE(out.starts_with("Binary block: 3 entries, LZMA2, 1 MiB dictionary\nText block:   2 files, ")) << out;
  EXPECT_NE(out.find("\nAdding    in/\nAdding    in/f00.bin\nAdding    in/f02.bin\nAdding    in/f01.txt\n"),
            std::string::npos)
      << out;
}

// The real program, stopped by a signal in the middle of an add ----------

struct Child {
  pid_t pid = -1;
  int status = 0;
};

// Runs the built program in a child with a home folder of its own, so settings and data of the
// user running the tests play no part. If the fork fails the pid stays negative, which the caller
// has to check.
Child start_quobra(const std::vector<std::string>& args, const std::string& home) {
  Child child;
  child.pid = ::fork();
  if (child.pid == 0) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("SHELL", "/bin/sh", 1);
    ::unsetenv("QUOBRA_SEQ");
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // execv wants a null-terminated array of plain char pointers. They point into program and
    // args, which both stay alive until the call replaces the process.
    std::vector<char*> argv;
    std::string program = std::string(QUOBRA_BINARY_DIR) + "/bin/quobra";
    argv.push_back(program.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

// Waits up to `seconds`; kills the child when it overstays.
bool wait_for(Child& child, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    // With WNOHANG the call returns 0 while the child runs and its pid once it has ended, when the
    // status is filled in and the child is reaped.
    if (::waitpid(child.pid, &child.status, WNOHANG) == child.pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child.pid, SIGKILL);
  ::waitpid(child.pid, &child.status, 0);
  // The child has been killed and reaped by now, so no process is left behind, but its status
  // tells of SIGKILL and not of the signal under test.
  return false;
}

TEST(AddCommand, AnInterruptedAddLeavesNoTemporaryFiles) {
  TempDir dir;
  ::mkdir((dir / "in").c_str(), 0755);
  ::mkdir((dir / "out").c_str(), 0755);
  ::mkdir((dir / "home").c_str(), 0755);
  // Together 27 MiB that hardly compress, which keeps the add busy long enough to be caught while
  // writing.
  for (int i = 0; i < 3; ++i) testing::write_file(dir / fmt::format("in/r{}", i), noise(9 * MiB, i + 1));
  for (int signo : {SIGINT, SIGTERM}) {
    // Wait until the add is writing its archive (a file without a name yet),
    // then interrupt it. An add that a busy machine let end first is not
    // what this test is about: its archive goes and another one starts.
    Child child;
    for (int attempt = 0;; ++attempt) {
      child = start_quobra({"a", "-mt4", "-y", dir / "out/a.qob", dir / "in"}, dir / "home");
      ASSERT_GT(child.pid, 0);
      bool ended = false;
      ASSERT_TRUE(testing::wait_until([&] {
        // A child that has ended is reaped here and its pid may be given to another process, so
        // the loop is left for the kill below only with a child that was still running.
        ended = ::waitpid(child.pid, &child.status, WNOHANG) == child.pid;
        return ended || testing::largest_nameless_file(child.pid, dir / "out") > 0;
      })) << "the add neither wrote nor ended";
      if (!ended) break;
      // Attempts count from 0, so the fifth add that ends too early fails the test.
      ASSERT_LT(attempt, 4) << "every add ended before it could be interrupted";
      ::unlink((dir / "out/a.qob").c_str());
    }
    ::kill(child.pid, signo);
    ASSERT_TRUE(wait_for(child, 60)) << "quobra did not stop";
    // "Cancelled." is reported, then the signal ends the process as it asked.
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == signo) << signo;
    // The folder must be empty: neither a temporary nor a partly written archive may remain.
    EXPECT_EQ(testing::list_folder(dir / "out"), std::vector<std::string>{}) << signo;
  }
}

}  // namespace
}  // namespace quobra
