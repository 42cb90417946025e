// Maximum mode end to end with PPMd: enough varied text that the trial picks
// PPMd, an archive whose text block is a PPMd block, and extraction that
// gives back every byte.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "commands/add_command.h"
#include "commands/extract_command.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

// Sentences of words drawn from a made-up vocabulary: text with the local
// structure PPMd models well and few long repeats.
std::string prose(std::size_t n, unsigned seed) {
  static const char* const kWords[] = {
      "archive", "block",  "coder",  "model",   "order",  "memory", "symbol", "context", "escape", "range",
      "frame",   "entry",  "folder", "volume",  "header", "record", "stream", "window",  "engine", "sample",
      "group",   "trial",  "text",   "binary",  "the",    "a",      "of",     "and",     "to",     "in",
      "is",      "for",    "with",   "without", "when",   "every",  "each",   "one",     "two",    "three"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    unsigned len = 4 + rng() % 12;
    for (unsigned w = 0; w < len; ++w) {
      std::string word = kWords[rng() % std::size(kWords)];
      if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      s += word;
      s += w + 1 < len ? (rng() % 9 == 0 ? ", " : " ") : (rng() % 3 == 0 ? ".\n" : ". ");
    }
    if (rng() % 7 == 0) s += fmt::format("See section {}.{} on page {}.\n", rng() % 30, rng() % 10, rng() % 400);
  }
  s.resize(n);
  return s;
}

TEST(MaximumMode, TextGoesIntoPpmdBlocksAndComesBack) {
  testing::TempDir dir;
  ::mkdir((dir / "in").c_str(), 0755);
  for (unsigned i = 0; i < 6; ++i) testing::write_file(dir / fmt::format("in/part{}.txt", i), prose(900000, i));

  JobOptions o;
  o.archive_path = dir / "out.qob";
  o.overwrite_mode = OverwriteMode::Overwrite;
  o.names = {dir / "in"};
  o.path_mode = PathMode::NamesOnly;
  o.level_mode = LevelMode::Maximum;
  o.threads = 2;
  ::testing::internal::CaptureStdout();
  auto added = create_archive(o);
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_NE(out.find("PPMd order 8, 64 MiB"), std::string::npos) << out;

  // The PPMd block header: type 3, order 8, 64 MiB, reserved 0.
  const auto archive = testing::read_file(o.archive_path);
  const std::uint8_t header[] = {3, 8, 0, 0, 0, 4, 0};
  EXPECT_NE(std::search(archive.begin(), archive.end(), std::begin(header), std::end(header)), archive.end());

  JobOptions x;
  x.archive_path = o.archive_path;
  x.overwrite_mode = OverwriteMode::Overwrite;
  x.quiet = true;
  x.command = CommandCode::ExtractWithPaths;
  x.destination_dir = dir / "back";
  auto extracted = extract_archive(x);
  ASSERT_TRUE(extracted) << extracted.error().message;
  for (unsigned i = 0; i < 6; ++i) {
    std::string name = fmt::format("in/part{}.txt", i);
    EXPECT_EQ(testing::read_file(dir / ("back/" + name)), testing::read_file(dir / name)) << name;
  }
}

}  // namespace
}  // namespace quobra
