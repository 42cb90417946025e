// The text coder that maximum mode picks for real prose (the machine's Debian
// changelogs, one per source package) in one, two and three files and in the planner's worked
// examples: the class must get the coder whose whole-class block is smaller,
// which for prose is PPMd. Labelled slow: every case runs 4 MB trials.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "adders/group_planner.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t MiB = 1048576;
constexpr std::size_t kProseBytes = 4000000;

struct GzClose {
  void operator()(gzFile file) const { gzclose(file); }
};

// The whole of one gzip file; empty when it cannot be read.
std::string gunzip(const std::string& path) {
  std::unique_ptr<gzFile_s, GzClose> file(gzopen(path.c_str(), "rb"));
  std::string text;
  if (!file) return text;
  char buffer[65536];
  int got;
  while ((got = gzread(file.get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  return got < 0 ? std::string() : text;
}

// The first n bytes of the machine's Debian changelogs, decompressed and
// joined in name order, one per source package (the first word of its first
// line): the binary packages of one source carry the same changelog, and
// copies would be repeats that real prose does not have. Shorter when the
// machine has fewer.
std::string machine_changelogs(std::size_t n) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& doc : std::filesystem::directory_iterator("/usr/share/doc", ec)) {
    const auto path = doc.path() / "changelog.Debian.gz";
    if (std::filesystem::is_regular_file(path, ec)) paths.push_back(path.string());
  }
  std::sort(paths.begin(), paths.end());
  std::set<std::string> sources;
  std::string text;
  for (const auto& path : paths) {
    if (text.size() >= n) break;
    const std::string changelog = gunzip(path);
    const std::string source = changelog.substr(0, changelog.find_first_of(" \n"));
    if (source.empty() || !sources.insert(source).second) continue;
    text += changelog;
  }
  if (text.size() > n) text.resize(n);
  return text;
}

const std::string& prose() {
  static const std::string text = machine_changelogs(kProseBytes);
  return text;
}

#define SKIP_WITHOUT_PROSE()                                                                   \
  if (prose().size() < kProseBytes)                                                            \
  GTEST_SKIP() << "needs 4 MB of distinct Debian changelogs under /usr/share/doc, found only " \
               << prose().size() << " bytes"

std::uint64_t block_size(const std::string& bytes, CodecSpec spec) {
  static std::map<std::pair<std::string, CodecSpec>, std::uint64_t> known;  // the cases share their texts
  auto key = std::make_pair(bytes, spec);
  if (auto it = known.find(key); it != known.end()) return it->second;
  const auto size = trial_compress(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), spec);
  EXPECT_TRUE(size) << describe_codec(spec);
  return known[key] = size ? *size : 0;
}

TEST(TextCoderChoice, ProseGetsTheCoderOfTheSmallerWholeClass) {
  SKIP_WITHOUT_PROSE();
  struct Case {
    const char* label;
    std::vector<std::size_t> sizes;  // files cut one after the other from the prose
    std::uint64_t threads;
    CodecSpec ppmd, lzma2;  // the two candidates the class must be tried with
  };
  const CodecSpec P64 = ppmd_codec(8, 64 * MiB), L4 = lzma2_codec(4 * MiB, 4, 0, 0);
  const std::vector<Case> cases = {
      {"one 4 MB changelog", {4000000}, 8, P64, L4},
      {"two files", {2000000, 2000000}, 8, P64, L4},
      {"three files", {1500000, 1500000, 1000000}, 8, P64, L4},
      {"3 MiB of text with 4 threads", {MiB, MiB, MiB}, 4, P64, L4},
      {"three small files, 10 KiB in all", {3413, 3413, 3414}, 8, ppmd_codec(8, 16 * MiB), lzma2_codec(MiB, 4, 0, 0)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::vector<AddEntry> entries;
    std::vector<PrescanResult> prescan;
    std::vector<std::size_t> text_class;
    std::string whole;  // the class as its block holds it: the files in sorted order
    for (std::size_t i = 0, at = 0; i < c.sizes.size(); at += c.sizes[i], ++i) {
      const std::string part = prose().substr(at, c.sizes[i]);
      AddEntry entry;
      entry.entry_name = fmt::format("changelog{}.txt", i);
      entry.disk_path = dir / entry.entry_name;
      entry.size = part.size();
      testing::write_file(entry.disk_path, part);
      entries.push_back(entry);
      prescan.push_back({1, part.size()});
      text_class.push_back(i);
      whole += part;
    }

    const Bytes sample = build_trial_sample(text_class, entries);
    EXPECT_TRUE(sample == Bytes(whole.begin(), whole.end())) << c.label << ": a class under 4 MiB is its own sample";

    const MaximumPlan plan = plan_from_prescan(entries, prescan, true, c.threads);
    ASSERT_EQ(plan.groups.size(), 1u) << c.label;
    const std::uint64_t ppmd_size = block_size(whole, c.ppmd), lzma2_size = block_size(whole, c.lzma2);
    EXPECT_LT(ppmd_size, lzma2_size) << c.label << ": PPMd codes prose smaller";
    EXPECT_EQ(plan.groups[0].codec, lzma2_size < ppmd_size ? c.lzma2 : c.ppmd)
        << c.label << ": whole class PPMd " << ppmd_size << " B, LZMA2 " << lzma2_size << " B";
  }
}

// Why the sample must not repeat: the first MiB four times, as a sample that
// rereads its one file from the start would be, lets LZMA2's dictionary win
// on text where PPMd is the smaller coder of the real bytes.
TEST(TextCoderChoice, ARepeatingSampleWouldChooseLzma2ForTheSameProse) {
  SKIP_WITHOUT_PROSE();
  const CodecSpec P = ppmd_codec(8, 64 * MiB), L = lzma2_codec(4 * MiB, 4, 0, 0);
  std::string repeated;
  for (int pass = 0; pass < 4; ++pass) repeated += prose().substr(0, MiB);
  EXPECT_LT(block_size(repeated, L), block_size(repeated, P));
  EXPECT_LT(block_size(prose(), P), block_size(prose(), L));
}

}  // namespace
}  // namespace quobra
