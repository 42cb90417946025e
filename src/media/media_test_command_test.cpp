/*
 * Runs the media test command on small generated files in a temporary directory and compares the
 * printed table, warnings and status with exact text or fragments. The fixture makes a fresh
 * directory for each of its tests and removes it afterwards, and the WAV builder supplies input
 * the probe recognises. Two tests without the fixture check name shortening and the mapping from
 * compression setting to effort.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/media_test_command.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, least significant first, as WAV header fields and samples need;
// le(b, 8000, 4) appends 40 1F 00 00.
void le(Bytes& b, std::uint64_t v, int n) { for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }

// Builds a PCM WAV at 8000 frames per second with one sine per channel, channel c running at c + 1
// times the base frequency. The RIFF size field stays 0, so the tests rely on the probe accepting
// that.
Bytes tone_wav(std::uint32_t frames, unsigned channels, unsigned bits) {
  Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
  le(b, 1, 2);
  le(b, channels, 2);
  le(b, 8000, 4);
  le(b, 8000 * channels * bits / 8, 4);
  le(b, channels * bits / 8, 2);
  le(b, bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  le(b, std::uint64_t{frames} * channels * bits / 8, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      // The peak is 0.3 of full scale, about 9830 for 16 bits. Negative values survive the
      // unsigned cast below because only the low bytes of their two's complement form are written.
      auto v = static_cast<std::int64_t>(std::ldexp(0.3, static_cast<int>(bits) - 1) * std::sin(i * 0.02 * (c + 1)));
      // 8-bit WAV samples are unsigned with silence at 128, unlike the signed wider formats.
      if (bits == 8) v += 128;
      le(b, static_cast<std::uint64_t>(v), static_cast<int>(bits / 8));
    }
  }
  return b;
}

class MediaTestCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quobra-mt-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  fs::path dir_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(MediaTestCommand, PrintsTheTable) {
  JobOptions job;
  job.command = CommandCode::MediaTest;
  const std::string wav16 = write("a.wav", tone_wav(6000, 2, 16));
  const std::string wav8 = write("b.wav", tone_wav(9000, 1, 8));
  const std::string text = write("notes.txt", Bytes(300, 'x'));
  job.names = {wav16, wav8, text};
  std::ostringstream out, err;
  auto status = run_media_test(job, out, err);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(err.str(), "");
  const auto lines = lines_of(out.str());
  // Header, hyphens, three file rows, hyphens and the summary.
  ASSERT_EQ(lines.size(), 7u) << out.str();
  EXPECT_EQ(lines[0], "File                         Type      Samples      zstd-3  Filters (size)               Best");
  EXPECT_EQ(lines[1], std::string(110, '-'));
  // The path has 27 characters, so two spaces follow: one of padding up to 28 and one column
  // separator. Taking size() in bytes works because the path is plain ASCII.
  EXPECT_EQ(lines[2].substr(0, 29), media_display_name(wav16) + std::string(29 - media_display_name(wav16).size(), ' '));
  // 6000 frames of 2 channels at 2 bytes each give the 24000 sample bytes.
  EXPECT_EQ(lines[2].substr(29, 18), "WAV         24000 ");
  EXPECT_NE(lines[2].find("  NAC "), std::string::npos);
  EXPECT_NE(lines[2].find(", Shuffle "), std::string::npos);
  EXPECT_NE(lines[2].find(", Shuf+Delta "), std::string::npos);
  // Two spaces before the bracket occur only in the last column, so this checks that NAC was
  // chosen and not merely listed.
  EXPECT_NE(lines[2].find("NAC  ("), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("% of zstd-3)"), std::string::npos);
  EXPECT_EQ(lines[3].find("Shuffle"), std::string::npos) << "8-bit audio lists NAC and Shuf+Delta only";
  EXPECT_NE(lines[3].find("Shuf+Delta"), std::string::npos);
  // The text file's path has 31 characters and is shortened to exactly 28, so its row continues at
  // offset 28.
  EXPECT_EQ(lines[4].substr(28), " -             300  not a supported uncompressed media file (WAV/AIFF/MOD/BMP)");
  EXPECT_EQ(lines[5], std::string(110, '-'));
  EXPECT_TRUE(lines[6].starts_with("2 media file(s): plain zstd-3 ")) << lines[6];
  EXPECT_TRUE(lines[6].ends_with("%)"));
}

TEST_F(MediaTestCommand, MissingFilesWarnAndNoSummaryWithoutMedia) {
  JobOptions job;
  const std::string missing = (dir_ / "gone.wav").string();
  const std::string text = write("t.txt", Bytes(10, 'x'));
  job.names = {missing, text};
  job.quiet = true;  // changes nothing
  std::ostringstream out, err;
  auto status = run_media_test(job, out, err);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(err.str(), "WARNING: cannot open '" + missing + "': No such file or directory\n");
  // No summary follows, because neither the missing file nor the text file counts as media.
  EXPECT_EQ(lines_of(out.str()).size(), 3u) << "header, hyphens, the text file's line";
}

TEST(MediaDisplayName, CutsLongNamesByCharacters) {
  struct Case { std::string in, out; };
  // Covers a name that just fits, one character too many, and two-byte characters on both sides of
  // the limit. The last name has 35 characters, so the ten x are dropped and the cut lands right
  // before a two-byte character.
  const Case cases[] = {
      {std::string(28, 'a'), std::string(28, 'a')},
      {"b" + std::string(28, 'a'), "..." + std::string(25, 'a')},
      {"\xC3\xA9" + std::string(27, 'a'), "\xC3\xA9" + std::string(27, 'a')},  // 28 characters, 29 bytes
      {std::string(10, 'x') + "\xC3\xA9\xC3\xA9" + std::string(23, 'a'), "...\xC3\xA9\xC3\xA9" + std::string(23, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(media_display_name(c.in), c.out);
}

TEST(MediaEffort, FollowsTheCompressionSetting) {
  struct Case { LevelMode mode; int level; unsigned effort; };
  // The levels sit on both sides of each step: 1 to 2 raises the effort to 1, and 9 to 10 raises
  // it to 2.
  const Case cases[] = {{LevelMode::Store, 0, 0}, {LevelMode::Zstd, 1, 0}, {LevelMode::Zstd, 2, 1}, {LevelMode::Zstd, 9, 1},
                        {LevelMode::Zstd, 10, 2}, {LevelMode::Zstd, 15, 2}, {LevelMode::Maximum, 0, 2}};
  for (const auto& c : cases) {
    JobOptions job;
    job.level_mode = c.mode;
    job.zstd_level = c.level;
    EXPECT_EQ(media_effort_for(job), c.effort);
  }
}

}  // namespace
}  // namespace quobra
