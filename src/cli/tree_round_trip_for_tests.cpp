/*
 * Builds a tree of awkward names, modes, sizes and times, and sends a tree through the program's
 * add, test and extract commands inside a sandbox. diff -r compares names and contents, and a
 * separate walk compares times and modes, which diff does not look at. The generated content comes
 * from fixed seeds, so repeated runs work on the same bytes.
 */
#include "cli/tree_round_trip_for_tests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

namespace quobra::testing {
namespace {
namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

struct TreeFile {
  std::string name;
  std::string content;
  mode_t mode;
};

// Maximum mode codes a 10 MiB file of fresh data for seconds; repeats keep it
// quick without making it trivial.
std::string repeated(const std::string& unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

}  // namespace

// Joins with single spaces and quotes nothing, so {"-m5", "-mt4"} gives "-m5 -mt4".
// tree_round_trip puts the result into a shell command, where an argument holding a space would be
// split.
std::string join_args(const Args& args) {
  std::string s;
  for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Alternates runs of 4096 bytes, text first and then random bytes, up to exactly size bytes. For
// 300000 that is 73 full runs (299008 bytes) and a last random run of 992.
std::string mixed_content(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s;
  s.reserve(size);
  for (std::size_t run = 0; s.size() < size; ++run) {
    std::size_t end = std::min(size, s.size() + 4096);
    if (run % 2 == 0) {
      while (s.size() < end) s += "line " + std::to_string(rng() % 100000) + " of the sample text\n";
      // The last line usually overshoots the run; cutting it keeps the next run on its 4096-byte
      // boundary.
      s.resize(end);
    } else {
      while (s.size() < end) s.push_back(static_cast<char>(rng()));
    }
  }
  return s;
}

std::string noise(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

void build_varied_tree(const std::string& root) {
  // Parents stand before their children, since mkdir makes one level at a time.
  const std::vector<std::string> folders = {
      "tree", "tree/empty folder", "tree/nested", "tree/nested/deeper", "tree/nested/deeper/deepest",
      "tree/caf\u00E9 au lait", "tree/\u65E5\u672C\u8A9E", "tree/private"};
  const std::vector<TreeFile> files = {
      {"tree/nested/deeper/deepest/leaf.txt", "leaf\n", 0644},
      {"tree/empty file", "", 0600},
      {"tree/with spaces  and  doubled.txt", "spaces\n", 0644},
      {"tree/caf\u00E9 au lait/r\u00E9sum\u00E9.txt", "curriculum vit\u00E6\n", 0640},
      {"tree/\u65E5\u672C\u8A9E/\u30D5\u30A1\u30A4\u30EB.txt", "\u3053\u3093\u306B\u3061\u306F\n", 0444},
      {"tree/private/run me.sh", "#!/bin/sh\necho hi\n", 04755},
      {"tree/private/write-only", "w\n", 0200},
      {"tree/nested/numbers.txt", mixed_content(300000, 3), 0644},
      {"tree/ten megabytes.dat", repeated(mixed_content(512 << 10, 1), 20), 0644},
      {"tree/noise.bin", noise(1 << 20, 2), 0644},
  };
  for (const auto& f : folders) ::mkdir((root + "/" + f).c_str(), 0755);
  ::chmod((root + "/tree/private").c_str(), 0700);
  // The time is advanced before each use, so no two files in the loop share one: the first gets
  // 1500086461, the second 1500172922.
  std::int64_t time = 1500000000;
  for (const auto& f : files) {
    const std::string path = root + "/" + f.name;
    // Content goes first, because the mode may forbid writing (0444) and a write would replace the
    // modification time set below.
    write_file(path, f.content);
    ::chmod(path.c_str(), f.mode);
    set_mtime(path, time += 86461);
  }
  set_mtime(root + "/tree/empty file", 31536000);  // 1971
  // Folders get their times only after all files exist, because creating an entry changes its
  // folder's modification time.
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) set_mtime(root + "/" + *f, time += 3607);
}

// Visits what lies below from, not from itself, and looks up the same relative path below to.
// Entries found only in to go unnoticed here; diff -r reports those.
void expect_times_and_modes(const std::string& from, const std::string& to) {
  std::size_t checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const std::string rel = e.path().string().substr(from.size());
    SCOPED_TRACE(rel);
    struct stat src = status_of(e.path().string()), dst = status_of(to + rel);
    ASSERT_NE(dst.st_mode, 0u);
    EXPECT_EQ(dst.st_mtime, src.st_mtime);
    if (S_ISDIR(src.st_mode)) {
      EXPECT_TRUE(S_ISDIR(dst.st_mode));
      // Extracted folders are expected with 0755 whatever the source had, so tree/private goes in
      // as 0700 and comes out as 0755.
      EXPECT_EQ(dst.st_mode & 07777, 0755u);
    } else {
      EXPECT_TRUE(S_ISREG(dst.st_mode));
      // Special bits are dropped and the owner can always read: 04755 becomes 0755, and 0200
      // becomes 0600.
      EXPECT_EQ(dst.st_mode & 07777, (src.st_mode & 0777) | 0400);
    }
    ++checked;
  }
  // An empty source would otherwise pass without comparing anything.
  EXPECT_GT(checked, 0u);
}

// Uses EXPECT checks throughout, as the ASSERT forms cannot be used in a function that returns a
// value; after a failure the later steps still run.
Bytes tree_round_trip(const ProgramSandbox& box, const Args& options, const std::string& tree, std::size_t entries) {
  SCOPED_TRACE(join_args(options));
  // Leftovers of the previous round are removed first, so each call starts with a new archive and
  // an empty destination.
  ProgramRun r = box.sh("rm -rf t.qob out && $Q a " + join_args(options) + " t.qob " + tree + "/\n", 600);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\nDone. " + std::to_string(entries) + " entries, "), std::string::npos) << r.out;
  r = box.sh("$Q t t.qob\n", 600);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("\nAll OK (" + std::to_string(entries) + " entries)\n")) << r.out;
  r = box.sh("$Q x -q t.qob -d out/ && diff -r " + tree + " out/" + tree + "\n", 600);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  expect_times_and_modes(box.path(tree), box.path("out/" + tree));
  return read_file(box.path("t.qob"));
}

}  // namespace quobra::testing
