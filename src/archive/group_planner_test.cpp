// Maximum-mode planning: the prescan's classes and weights, the sort key,
// the group split, the dictionary and memory ladders, the trial sample and
// the plans of the worked examples, each as a table.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "adders/group_planner.h"
#include "adders/prescan.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t MiB = 1048576;

// Without a path the entry points below /nonexistent, which is enough for cases that only use
// names, sizes and weights. The path is built from e.entry_name because name has already been
// moved from.
AddEntry file_entry(std::string name, std::uint64_t size = 0, std::string path = "") {
  AddEntry e;
  e.entry_name = std::move(name);
  e.disk_path = path.empty() ? "/nonexistent/" + e.entry_name : std::move(path);
  e.size = size;
  return e;
}
AddEntry folder_entry(std::string name) {
  AddEntry e = file_entry(std::move(name));
  e.folder = true;
  return e;
}

// Both tables probe the edges of each rung. The memory cases sit around one twelfth of a rung:
// 33554432 / 12 + 1 is 2796203, and twelve times that is 33554436, just over 32 MiB, so 64 MiB is
// due. The top value, 201326592, is 192 MiB and holds even for averages whose twelvefold no longer
// fits in 64 bits.
TEST(GroupPlanner, DictionaryAndMemoryLadders) {
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> dictionary = {
      {0, MiB}, {1, MiB}, {MiB, MiB}, {MiB + 1, 2 * MiB}, {5 * MiB, 8 * MiB}, {64 * MiB, 64 * MiB},
      {64 * MiB + 1, 128 * MiB}, {UINT64_MAX, 128 * MiB}};
  for (auto [x, want] : dictionary) EXPECT_EQ(dictionary_ladder(x), want) << x;
  const std::vector<std::pair<std::uint64_t, std::uint32_t>> memory = {
      {0, 16 * MiB}, {16 * MiB / 12, 16 * MiB}, {3 * MiB, 64 * MiB}, {32 * MiB / 12 + 1, 64 * MiB},
      {128 * MiB / 12, 128 * MiB}, {12 * MiB, 201326592}, {UINT64_MAX / 11, 201326592}};
  for (auto [a, want] : memory) EXPECT_EQ(ppmd_memory_for(a), want) << a;
}

TEST(GroupPlanner, CodecDescriptions) {
  EXPECT_EQ(describe_codec(lzma2_codec(8 * MiB, 3, 0, 2)), "LZMA2, 8 MiB dictionary");
  EXPECT_EQ(describe_codec(ppmd_codec(8, 64 * MiB)), "PPMd order 8, 64 MiB");
  EXPECT_EQ(describe_codec(zstd_codec(19)), "zstd 19");
  // The mask keeps the low 32 bits, so these lines pin the packed layout: the second argument (3,
  // 4) or the PPMd order (8) sits in the second lowest byte, and LZMA2's last argument in the
  // highest.
  EXPECT_EQ(lzma2_codec(1, 3, 0, 2) & 0xFFFFFFFF, 0x02000301u);
  EXPECT_EQ(lzma2_codec(1, 4, 0, 0) & 0xFFFFFFFF, 0x00000401u);
  EXPECT_EQ(ppmd_codec(8, 1) & 0xFFFFFFFF, 0x00000802u);
}

TEST(GroupPlanner, SortKeyPutsFilesOfOneKindTogether) {
  std::vector<AddEntry> entries = {file_entry("d/b.TXT"),  file_entry("d/a.txt"),   file_entry("d/Makefile"),
                                   folder_entry("d/dir"),  file_entry("d/.profile"), file_entry("d/x.tar.gz"),
                                   file_entry("d/y.")};
  std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6};
  sort_for_grouping(order, entries);
  std::vector<std::string> names;
  for (std::size_t i : order) names.push_back(entries[i].entry_name);
  EXPECT_EQ(names, (std::vector<std::string>{"d/dir", "d/.profile", "d/Makefile", "d/y.", "d/x.tar.gz", "d/a.txt",
                                             "d/b.TXT"}));

  // Equal keys keep their order; the stored name decides between equal file names.
  std::vector<AddEntry> same = {file_entry("z/a.c"), file_entry("b/A.C"), file_entry("a/a.c"), file_entry("b/A.C")};
  // All four share the extension and the lower-cased file name, so the stored name decides.
  // Entries 3 and 1 are equal in that too, and 3 is listed first on purpose: only a stable sort
  // gives 3 before 1.
  std::vector<std::size_t> order2 = {3, 0, 1, 2};
  sort_for_grouping(order2, same);
  EXPECT_EQ(order2, (std::vector<std::size_t>{2, 3, 1, 0}));
}

// A group closes at the entry that brings its sum to total / k, as long as entries remain. For
// {100, 1, 1, 1, 1} and k = 4 the target is 104 / 4 = 26: the first entry closes a group, and the
// other four sum to only 4, so two groups come out instead of four. k = 0 behaves like k = 1.
TEST(GroupPlanner, SplitIntoGroups) {
  struct Case {
    std::vector<std::uint64_t> weights;
    std::size_t k;
    std::vector<std::size_t> sizes;  // entries per group
  };
  const std::vector<Case> cases = {
      {{10, 1, 1, 1}, 2, {1, 3}},
      {{1, 1, 1, 10}, 2, {4}},  // the target is reached where no entry would be left
      {{}, 3, {}},
      {{5, 5, 5}, 1, {3}},
      {{5, 5, 5}, 0, {3}},
      {{1, 1, 1, 1, 1, 1}, 3, {2, 2, 2}},
      {{0, 0, 0}, 3, {3}},  // the target is at least 1: weightless entries never close a group
      {{100, 1, 1, 1, 1}, 4, {1, 4}},  // the last group takes what remains
      {{1, 1, 1, 1, 1, 100}, 3, {6}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> indices(c.weights.size());
    // Each index equals its position, so the check below can compare entries with a plain running
    // counter.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = i;
    auto groups = split_into_groups(indices, c.weights, c.k);
    std::vector<std::size_t> sizes;
    // Runs on across the groups without a reset, so a gap, a repeat or a swap at a group border
    // shows as well as one inside a group.
    std::size_t next = 0;
    for (const auto& g : groups) {
      sizes.push_back(g.size());
      for (std::size_t i : g) EXPECT_EQ(i, next++) << "groups are consecutive runs";
    }
    EXPECT_EQ(sizes, c.sizes) << "k=" << c.k << " n=" << c.weights.size();
  }
}

struct PlanCase {
  const char* label;
  std::vector<std::uint64_t> binary_sizes;
  std::uint64_t threads;
  // Its length is also the expected number of groups.
  std::vector<std::uint32_t> dictionaries;  // per binary group
};

// The group count is the full 8 MiB units in the class, limited by the threads and by eight, and
// at least one. With 100 MiB and 3 threads the groups hold 34, 34 and 32 MiB. The ladder would
// give the first two 64 MiB, but 1610612736 / (11 x 3) caps them at 48806446; the third keeps its
// 32 MiB.
TEST(GroupPlanner, BinaryPlansOfTheWorkedExamples) {
  std::vector<std::uint64_t> hundred(100, MiB);  // 104,857,600 bytes in 100 files
  const std::vector<PlanCase> cases = {
      {"5 MiB, 8 threads", {2 * MiB, 3 * MiB}, 8, {8 * MiB}},
      {"100 MiB, 8 threads", hundred, 8, std::vector<std::uint32_t>(8, 16 * MiB)},
      {"100 MiB, 1 thread", hundred, 1, {128 * MiB}},
      {"100 MiB, 3 threads: the class cap binds", hundred, 3, {48806446, 48806446, 32 * MiB}},
      {"17 MiB, 8 threads", {9 * MiB, 8 * MiB}, 8, {16 * MiB, 8 * MiB}},
      {"15.9 MiB stays one block", {8 * MiB, 8 * MiB - 1}, 8, {16 * MiB}},
  };
  for (const auto& c : cases) {
    std::vector<AddEntry> entries;
    std::vector<PrescanResult> prescan;
    for (std::size_t i = 0; i < c.binary_sizes.size(); ++i) {
      // Counting from 1000 keeps every number four digits long, so the planner's sort by name
      // leaves the files in the order of binary_sizes.
      entries.push_back(file_entry(fmt::format("f{}.bin", 1000 + i), c.binary_sizes[i]));
      prescan.push_back({0, c.binary_sizes[i]});
    }
    MaximumPlan plan = plan_from_prescan(entries, prescan, true, c.threads);
    // Must stop the test on a mismatch, because the loop below indexes c.dictionaries by group
    // number.
    ASSERT_EQ(plan.groups.size(), c.dictionaries.size()) << c.label;
    std::size_t covered = 0;
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
      EXPECT_EQ(plan.groups[g].codec, lzma2_codec(c.dictionaries[g], 3, 0, 2)) << c.label << " group " << g;
      covered += plan.groups[g].entries.size();
    }
    EXPECT_EQ(covered, entries.size()) << c.label;
  }
}

// Twelve files sum to 12,582,912 bytes and fall short of the target of 100 MiB / 8; the thirteenth
// file passes it. The ladder then lifts 13 MiB to the next power of two, 16 MiB.
TEST(GroupPlanner, AHundredMiBGroupOfAboutThirteenMiBGetsSixteen) {
  std::vector<AddEntry> entries;
  std::vector<PrescanResult> prescan;
  for (int i = 0; i < 100; ++i) {
    entries.push_back(file_entry(fmt::format("f{}", 100 + i), MiB));
    prescan.push_back({0, MiB});
  }
  MaximumPlan plan = plan_from_prescan(entries, prescan, true, 8);
  ASSERT_EQ(plan.groups.size(), 8u);
  EXPECT_EQ(plan.groups[0].entries.size(), 13u);  // 13 MiB is the first sum reaching 13,107,200
  EXPECT_EQ(codec_value(plan.groups[0].codec), 16777216u);
}

// A class made up of one folder still gets a block, with the lowest dictionary rung of 1 MiB.
// Stdout is captured because the block line is printed only when quiet is false.
TEST(GroupPlanner, ASingleFolderAndItsLine) {
  std::vector<AddEntry> entries = {folder_entry("docs")};
  ::testing::internal::CaptureStdout();
  MaximumPlan plan = plan_from_prescan(entries, {PrescanResult{}}, false, 8);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Binary block: 1 entries, LZMA2, 1 MiB dictionary\n");
  ASSERT_EQ(plan.groups.size(), 1u);
  EXPECT_EQ(plan.groups[0].codec, lzma2_codec(MiB, 3, 0, 2));
}

TEST(GroupPlanner, TrialChoiceKeepsPPMdOnTiesAndFailures) {
  const CodecSpec P = ppmd_codec(8, 64 * MiB), L = lzma2_codec(4 * MiB, 4, 0, 0);
  using R = IoResult<std::uint64_t>;
  const R failed = io_fail(IoError::other("Wrong PPMd parameter"));
  // Differs from the failure above in kind and errno. With the same LZMA2 result of 5, that one
  // keeps PPMd and this one must give LZMA2, so the choice has to look at which error occurred and
  // not just at whether there was one.
  const R unsupported = io_fail(IoError(IoErrorKind::Os, "PPMd blocks are not supported", ENOTSUP));
  struct Case {
    R ppmd, lzma2;
    CodecSpec want;
  };
  const std::vector<Case> cases = {
      {R(100), R(99), L}, {R(100), R(100), P}, {R(99), R(100), P}, {failed, R(5), P}, {R(5), failed, P},
      {failed, failed, P}, {unsupported, R(5), L}};
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(choose_text_codec(cases[i].ppmd, cases[i].lzma2, P, L), cases[i].want) << "case " << i;
}

TEST(GroupPlanner, TrialCountsTheWholeBlockStream) {
  // Header 8, one frame of the coder's single end byte (4 + 1), block end 4, stream end 1.
  auto empty = trial_compress({}, lzma2_codec(MiB, 3, 0, 2));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, 18u);
  Bytes noise(600000);
  std::uint32_t x = 1;
  // Takes the highest byte of each state, since the low bits of a generator modulo 2^32 repeat
  // after short periods and would be compressible. The fixed seed gives the same noise on every
  // run.
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  // The lower bound checked below comes to 600025: the input, 8 bytes of header, three frame
  // lengths of 4 bytes, and 5 bytes for the block end and stream end. The upper bound leaves less
  // than 10000 bytes for all overhead.
  auto sized = trial_compress(noise, lzma2_codec(MiB, 3, 0, 2));
  ASSERT_TRUE(sized);
  // Incompressible: the coder's output is a little above the input; three frames.
  EXPECT_GT(*sized, 600000u + 8 + 3 * 4 + 5);
  EXPECT_LT(*sized, 610000u);
}

// Bytes that tell where they came from: no two files and no two offsets of
// one file share a 4-byte window, so a misplaced or repeated piece shows.
Bytes tagged_bytes(std::size_t file, std::size_t size) {
  Bytes bytes(size);
  // The file number only picks the starting state: file 0 starts from 1 and file 1 from
  // 2654435762. For higher numbers the product wraps modulo 2^32, which is well defined for
  // unsigned values.
  std::uint32_t x = static_cast<std::uint32_t>(file) * 2654435761u + 1;
  for (auto& b : bytes) b = static_cast<std::uint8_t>((x = x * 1664525 + 1013904223) >> 24);
  return bytes;
}

// Pass q starts at file n x q / 4, rounded down. With files of 1536 and 10240 KiB the starts are
// 0, 0, 1, 1: pass 0 takes 1024 KiB of the first file, pass 1 its last 512 KiB and then 512 KiB of
// the second, and passes 2 and 3 add 1024 KiB each. That makes the 2560 KiB expected of the second
// file.
TEST(GroupPlanner, TrialSampleHoldsNoByteTwice) {
  struct Piece {
    std::size_t file;
    std::uint64_t offset, length;
  };
  struct Case {
    const char* label;
    std::vector<std::int64_t> sizes;  // -1: a file that cannot be opened
    std::vector<Piece> pieces;        // the sample, in order
  };
  const std::uint64_t K = 1024;
  const std::vector<Case> cases = {
      {"three small files: each once, the later passes find them all read",
       {3000, 3001, 3002}, {{0, 0, 3000}, {1, 0, 3001}, {2, 0, 3002}}},
      {"a file that cannot be opened gives nothing", {3000, 3001, 3002, -1}, {{0, 0, 3000}, {1, 0, 3001}, {2, 0, 3002}}},
      {"one 3 MiB file: the passes continue where the last one stopped", {3 * MiB}, {{0, 0, 3 * MiB}}},
      {"one file of exactly 1 MiB", {MiB}, {{0, 0, MiB}}},
      {"one 6 MiB file: its first 4 MiB", {6 * MiB}, {{0, 0, 4 * MiB}}},
      {"two 3 MiB files: passes 0 and 1 on the first, 2 and 3 on the second",
       {3 * MiB, 3 * MiB}, {{0, 0, 2 * MiB}, {1, 0, 2 * MiB}}},
      {"three 3 MiB files", {3 * MiB, 3 * MiB, 3 * MiB}, {{0, 0, 2 * MiB}, {1, 0, MiB}, {2, 0, MiB}}},
      {"a short file, then a long one continued by the later passes",
       {1536 * K, 10 * MiB}, {{0, 0, 1536 * K}, {1, 0, 2560 * K}}},
      {"an empty file between two", {512 * K, 0, 3 * MiB}, {{0, 0, 512 * K}, {2, 0, 3 * MiB}}},
      {"eight files of 300 KiB: the class once, in order", std::vector<std::int64_t>(8, 300 * 1024),
       {{0, 0, 300 * K}, {1, 0, 300 * K}, {2, 0, 300 * K}, {3, 0, 300 * K}, {4, 0, 300 * K}, {5, 0, 300 * K},
        {6, 0, 300 * K}, {7, 0, 300 * K}}},
      {"eight files of 1 MiB: pass q starts at file 2q", std::vector<std::int64_t>(8, 1024 * 1024),
       {{0, 0, MiB}, {2, 0, MiB}, {4, 0, MiB}, {6, 0, MiB}}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<AddEntry> entries;
    std::vector<Bytes> contents;
    std::vector<std::size_t> text_class;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      const std::string path = dir / fmt::format("f{}.txt", i);
      contents.push_back(c.sizes[i] < 0 ? Bytes{} : tagged_bytes(i, static_cast<std::size_t>(c.sizes[i])));
      // A size of -1 leaves the file unwritten while its entry stays in the class, so the sample
      // has to get past a path that does not open.
      if (c.sizes[i] >= 0) testing::write_file(path, contents.back());
      entries.push_back(file_entry(fmt::format("f{}.txt", i), contents.back().size(), path));
      text_class.push_back(i);
    }
    Bytes expected;
    for (const Piece& piece : c.pieces) {
      const auto from = contents[piece.file].begin() + static_cast<std::ptrdiff_t>(piece.offset);
      expected.insert(expected.end(), from, from + static_cast<std::ptrdiff_t>(piece.length));
    }
    const Bytes sample = build_trial_sample(text_class, entries);
    EXPECT_EQ(sample.size(), expected.size()) << c.label;
    EXPECT_TRUE(sample == expected) << c.label;
    EXPECT_LE(sample.size(), kTrialSampleLimit) << c.label;
  }
}

// Three files of 1 MiB stay below one 8 MiB unit, so four threads still give one group. Its
// average of 3 MiB leads to the two candidates: 12 x 3 = 36 MiB rounds up to 64 MiB of PPMd
// memory, and the dictionary ladder gives 4 MiB.
TEST(GroupPlanner, ThreeMiBOfTextWithFourThreads) {
  TempDir dir;
  std::vector<AddEntry> entries;
  std::vector<PrescanResult> prescan;
  for (int i = 0; i < 3; ++i) {
    std::string path = dir / (fmt::format("t{}.txt", i));
    std::string text;
    while (text.size() < MiB) text += "line " + std::to_string(text.size() % 977) + " of some prose\n";
    // The loop stops only after a whole line has passed 1 MiB; the cut makes the file match the
    // size and weight given for it below.
    text.resize(MiB);
    testing::write_file(path, text);
    entries.push_back(file_entry(fmt::format("t{}.txt", i), MiB, path));
    prescan.push_back({1, MiB});
  }
  ::testing::internal::CaptureStdout();
  MaximumPlan plan = plan_from_prescan(entries, prescan, false, 4);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(plan.groups.size(), 1u);
  const CodecSpec P = ppmd_codec(8, 64 * MiB), L = lzma2_codec(4 * MiB, 4, 0, 0);
  const Bytes sample = build_trial_sample({0, 1, 2}, entries);
  // The winner is not fixed here. The test repeats the trial with the same sample and candidates
  // and demands that the plan agrees, so it holds whichever coder comes out smaller.
  EXPECT_EQ(plan.groups[0].codec, choose_text_codec(trial_compress(sample, P), trial_compress(sample, L), P, L));
  EXPECT_EQ(out, "Text block:   3 files, " + describe_codec(plan.groups[0].codec) + "\n");
}

// The text file is entry 0, yet its group must come second. The group members are positions in the
// entries vector, not in the sorted class, so the binary group reads 1, 2, with the folder ahead
// of z.bin.
TEST(GroupPlanner, ClassesBinaryFirstThenText) {
  TempDir dir;
  std::string path = dir / "n.txt";
  testing::write_file(path, std::string("hello\n"));
  std::vector<AddEntry> entries = {file_entry("n.txt", 6, path), folder_entry("d"), file_entry("z.bin", 10)};
  std::vector<PrescanResult> prescan = {{1, 6}, {0, 0}, {0, 10}};
  ::testing::internal::CaptureStdout();
  MaximumPlan plan = plan_from_prescan(entries, prescan, false, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(plan.groups.size(), 2u);
  EXPECT_EQ(plan.groups[0].entries, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(plan.groups[1].entries, (std::vector<std::size_t>{0}));
  // Compares only the beginning, because the text coder at the end of the line depends on the
  // outcome of the trial.
  EXPECT_TRUE(out.starts_with("Binary block: 2 entries, LZMA2, 1 MiB dictionary\nText block:   1 files, ")) << out;

  ::testing::internal::CaptureStdout();
  plan_from_prescan(entries, prescan, true, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "quiet jobs print no block lines";
}

TEST(GroupPlanner, ARecompressionCandidateSplitsItsClassEarlier) {
  // 6 MiB of ZIP weighs 36 MiB: with 8 threads its class of 6 + 6 MiB splits in two.
  std::vector<AddEntry> entries = {file_entry("a.dat", 6 * MiB), file_entry("b.dat", 6 * MiB)};
  std::vector<PrescanResult> heavy = {{0, 36 * MiB}, {0, 6 * MiB}};
  // The class weighs 42 MiB, which allows five groups with a target of 8.4 MiB. The first file
  // alone passes that and closes a group, and the second is all that is left, hence two. The light
  // variant weighs 12 MiB, only one full unit, and stays whole.
  MaximumPlan plan = plan_from_prescan(entries, heavy, true, 8);
  EXPECT_EQ(plan.groups.size(), 2u);
  std::vector<PrescanResult> light = {{0, 6 * MiB}, {0, 6 * MiB}};
  EXPECT_EQ(plan_from_prescan(entries, light, true, 8).groups.size(), 1u);
}

// Each want is the class (1 for text) and the weight. Recognised gzip, ZIP and PDF files weigh six
// times their size when recompression is on, such as 3 x 6 = 18. The other cases come in pairs on
// either side of a limit: 1 against 2 % control bytes, 30 against 31 % high bytes, and a zero at
// offset 16383 against one at 16384.
TEST(Prescan, ClassesAndWeights) {
  TempDir dir;
  struct Case {
    const char* label;
    Bytes bytes;
    bool recompression;
    PrescanResult want;
  };
  auto text = [](std::string s) { return Bytes(s.begin(), s.end()); };
  Bytes control_heavy = text(std::string(98, 'a'));
  control_heavy.push_back(0x01);
  control_heavy.push_back(0x02);  // 2 % control bytes
  Bytes control_light = text(std::string(99, 'a'));
  control_light.push_back(0x1B);  // 1 %
  Bytes high_heavy = text(std::string(69, 'a'));
  high_heavy.insert(high_heavy.end(), 31, 0xC3);
  Bytes high_light = text(std::string(70, 'a'));
  high_light.insert(high_light.end(), 30, 0xA9);
  Bytes late_zero = text(std::string(20000, 'a'));
  late_zero[16384] = 0;  // beyond the first 16 KiB
  Bytes early_zero = text(std::string(20000, 'a'));
  early_zero[16383] = 0;
  const std::vector<Case> cases = {
      {"empty", {}, true, {0, 0}},
      {"gzip, recompression on", {0x1F, 0x8B, 0x08}, true, {0, 18}},
      {"gzip, recompression off", {0x1F, 0x8B, 0x08}, false, {0, 3}},
      {"two bytes of gzip", {0x1F, 0x8B}, true, {0, 2}},
      {"zip", {0x50, 0x4B, 0x03, 0x04, 1, 2}, true, {0, 36}},
      {"pdf", text("%PDF-1.4\n"), true, {0, 54}},
      {"plain text", text("hello\tworld\r\n\f"), true, {1, 14}},
      {"2 % control bytes", control_heavy, true, {0, 100}},
      {"1 % control bytes", control_light, true, {1, 100}},
      {"31 % high bytes", high_heavy, true, {0, 100}},
      {"30 % high bytes", high_light, true, {1, 100}},
      {"0x00 in the first 16 KiB", early_zero, true, {0, 20000}},
      {"0x00 after 16 KiB", late_zero, true, {1, 20000}},
      {"DEL counts as control", text(std::string(1, 0x7F)), true, {0, 1}},
  };
  for (const auto& c : cases) {
    std::string path = dir / "f";
    testing::write_file(path, c.bytes);
    // The entry claims 999 bytes, a size no case has, so a weight taken from the entry instead of
    // from the file's content would fail every case.
    std::vector<AddEntry> entries = {file_entry("f", 999, path)};
    std::vector<PrescanResult> results(1);
    prescan_files(entries, results, c.recompression);
    EXPECT_EQ(results[0], c.want) << c.label;
  }
}

TEST(Prescan, FoldersAndUnopenableFilesWeighNothing) {
  TempDir dir;
  testing::write_file(dir / "ok.txt", std::string("text\n"));
  std::vector<AddEntry> entries = {folder_entry("d"), file_entry("gone", 50, dir / "gone"),
                                   file_entry("ok.txt", 5, dir / "ok.txt")};
  // Sized before the call with one slot per entry; results are matched to entries by position, so
  // the folder and the missing file keep their slots too.
  std::vector<PrescanResult> results(3);
  // The counter is global and may hold a value from an earlier test, so it is zeroed before the
  // files are counted.
  FILES_DONE = 0;
  prescan_files(entries, results, true);
  EXPECT_EQ(results, (std::vector<PrescanResult>{{0, 0}, {0, 0}, {1, 5}}));
  EXPECT_EQ(FILES_DONE.load(), 2u) << "every file counts, folders do not";
}

TEST(Prescan, PlanRunsItOnThreadsAndHonoursCancel) {
  TempDir dir;
  std::vector<AddEntry> entries;
  for (int i = 0; i < 10; ++i) {
    std::string path = dir / (fmt::format("f{}", i));
    testing::write_file(path, std::string(100 + i, 'q'));
    entries.push_back(file_entry(fmt::format("f{}", i), 0, path));
  }
  // The entries carry size 0, so the weights have to come from the prescan. The files hold 100 to
  // 109 bytes, 1045 in all, far below one 8 MiB unit, so six threads still give one group.
  auto plan = plan_maximum_groups(entries, true, true, 6);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->groups.size(), 1u);
  EXPECT_EQ(plan->groups[0].entries.size(), 10u);
  EXPECT_EQ(FILES_DONE.load(), 10u);

  CANCEL_REQUESTED = true;
  auto cancelled = plan_maximum_groups(entries, true, true, 6);
  // Cleared before the assertions, because a failing ASSERT leaves the test at once and the global
  // flag would then cancel later plans in the same process.
  CANCEL_REQUESTED = false;
  // Also guards the next line: error() may only be called on a result that holds no plan.
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "Cancelled.");
}

}  // namespace
}  // namespace quobra
