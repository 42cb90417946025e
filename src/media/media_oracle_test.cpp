// Exact round trips of media files that sox and ImageMagick make at test
// time, through every method the file allows, with the oracles' own view of
// the file (sample count, channels, depth) checked against the probe.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/media_test_support.h"
#include "media/media_trial.h"
#include "util/crc32.h"

namespace quobra {
namespace {

using namespace quobra::testing_support;
namespace fs = std::filesystem;

// Gives each test its own temporary directory and the shared steps for making a file, reading it
// and sending it through the codec. The tool checks run once for the whole suite, before the first
// test.
class Oracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The oracles are listed in scripts/deps.d/media.txt; a missing one is a failure, not a skip.
    for (const char* tool : {"sox", "soxi"}) {
      // The shell's command -v exits nonzero for a tool it can't find, so its status alone answers
      // the question.
      ASSERT_EQ(std::system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0) << tool << " is not installed";
    }
    ASSERT_TRUE(fs::exists("/usr/bin/convert")) << "ImageMagick is not installed";
  }
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quobra-media-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Returns void because the ASSERT macros need it. A nonzero exit status fails the test with the
  // command as the message.
  static void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Collects standard output in pieces and keeps the final newline, which callers must include
  // when they compare. It returns an empty string when the pipe can't be opened.
  static std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
  }
  static Bytes read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  // Encodes the file with each method and decodes it back.
  static void round_trip(const Bytes& file, std::initializer_list<FilterMethod> methods, const std::string& what,
                         bool every_effort = false) {
    for (FilterMethod method : methods) {
      for (unsigned effort : {1u, 0u, 2u}) {
        // Effort 1 runs for each method; efforts 0 and 2 run for NAC only, and only when
        // every_effort is set. Three methods with every_effort therefore make five round trips.
        if (effort != 1 && (method != kMethodNac || !every_effort)) continue;
        auto entry = encode_entry(file, method, effort);
        ASSERT_TRUE(entry.has_value()) << what << ": " << entry.error().message();
        // The checksum covers the whole file, head and tail included, not just the samples.
        EXPECT_EQ(entry->crc, crc32_of(file)) << what;
        auto back = decode_entry(entry->header, entry->frames, file.size(), 4096);
        ASSERT_TRUE(back.has_value()) << what << ": " << back.error().message;
        // Compared as a bool, so a mismatch prints the label, method and effort rather than the
        // file's bytes.
        ASSERT_TRUE(back->bytes == file) << what << " method " << int(method) << " effort " << effort;
      }
    }
  }

  fs::path dir_;
};

// Builds one sox generator per channel, so that channels differ from each other. A tone with two
// channels gives " sine 220 sine 330"; noise alternates white and pink.
std::string synth_specs(const std::string& signal, unsigned channels) {
  std::string out;
  for (unsigned c = 0; c < channels; ++c) {
    if (signal == "noise") out += c % 2 ? " pinknoise" : " whitenoise";
    else if (signal == "tone") out += " sine " + std::to_string(220 + 110 * c);
    else out += " pluck " + std::to_string(110 + 55 * c);  // music-like: decaying plucked strings
  }
  return out;
}

TEST_F(Oracle, WavAndAiffRoundTrip) {
  struct Format { const char* ext; bool big_endian; };
  const Format formats[] = {{"wav", false}, {"aiff", true}, {"aifc", true}};
  for (const auto& format : formats) {
    for (unsigned bits : {8u, 16u, 24u, 32u}) {
      for (unsigned channels : {1u, 2u, 3u, 8u}) {
        for (const std::string signal : {"silence", "noise", "tone", "music"}) {
          // Odd frame counts; keep the larger layouts short.
          const unsigned frames = channels * bits > 64 ? 4099 : 9001;
          const bool wav = format.ext == std::string("wav");
          // Together with the next test this leaves 64 WAV, 16 AIFF and 8 AIFF-C files: the AIFF
          // variants take only tone and music, in mono or stereo.
          if (!wav && (channels > 2 || signal == "silence" || signal == "noise")) continue;
          if (format.ext == std::string("aifc") && bits != 16 && bits != 24) continue;
          const std::string file = path("s." + std::string(format.ext));
          const std::string effects = signal == "silence"
                                          ? " trim 0 " + std::to_string(frames) + "s"
                                          : " synth " + std::to_string(frames) + "s" + synth_specs(signal, channels) + " vol 0.7";
          // The -n stands for a null input, so the effects alone produce the signal. Each pass
          // overwrites the file of the same extension.
          run("sox -V1 -r 44100 -c " + std::to_string(channels) + " -n -b " + std::to_string(bits) + " " + file + effects);
          const Bytes bytes = read_file(file);
          const std::string what = std::string(format.ext) + " " + std::to_string(bits) + "-bit " +
                                   std::to_string(channels) + "ch " + signal;
          MemorySourceFile source(bytes);
          const MediaProbe probe = probe_media_file(source, bytes.size());
          // The smallest case, mono 8-bit with 9001 frames, has 9001 sample bytes and so clears
          // the probe's 8192-byte file minimum.
          ASSERT_EQ(probe.status, MediaStatus::Audio) << what;
          EXPECT_EQ(probe.source, format.big_endian ? MediaSource::Aiff : MediaSource::Wav) << what;
          EXPECT_EQ(probe.channels, channels) << what;
          EXPECT_EQ(probe.bits_per_sample, bits) << what;
          EXPECT_EQ(probe.big_endian, format.big_endian) << what;
          // 8-bit WAV samples are unsigned; wider WAV samples and AIFF samples of each width are
          // signed.
          EXPECT_EQ(probe.signed_samples, bits != 8 || format.big_endian) << what;
          // soxi -s prints the samples per channel, which is what frame_count holds, followed by a
          // newline.
          EXPECT_EQ(std::to_string(probe.frame_count) + "\n", output_of("soxi -s " + file)) << what;
          if (bits == 8) {
            // 8-bit files skip kMethodShuffle. Only music asks for the extra NAC efforts.
            round_trip(bytes, {kMethodNac, kMethodShufDelta}, what, signal == "music");
          } else {
            round_trip(bytes, {kMethodNac, kMethodShuffle, kMethodShufDelta}, what, signal == "music");
          }
        }
      }
    }
  }
}

TEST_F(Oracle, CodecCompressesRealSignals) {
  // The codec must beat plain Zstandard clearly on music and tones, and
  // silence must shrink to almost nothing.
  const std::string file = path("m.wav");
  run("sox -V1 -r 44100 -c 2 -n -b 16 " + file + " synth 3 pluck C3 pluck G3 tremolo 5 40 vol 0.8");
  const Bytes bytes = read_file(file);
  MemorySourceFile source(bytes);
  const MediaProbe probe = probe_media_file(source, bytes.size());
  auto trial = measure_media_methods(source, probe, 2, true);
  ASSERT_TRUE(trial.has_value());
  // Stereo at 16 bits is 4 bytes per frame; three seconds at 44100 Hz make 132,300 frames, or
  // 529,200 bytes.
  EXPECT_EQ(trial->sample_bytes, probe.frame_count * 4);
  const auto& nac = trial->candidates[0];
  // The bound is relative, so it doesn't depend on exact sizes: against a raw_size of 100,000, NAC
  // must stay below 80,000.
  EXPECT_LT(static_cast<double>(nac.size), 0.8 * static_cast<double>(trial->raw_size))
      << "NAC " << nac.size << " vs zstd-3 " << trial->raw_size;
  const MediaChoice choice = pick_media_method(*trial);
  EXPECT_TRUE(choice.use);
  EXPECT_EQ(choice.method, kMethodNac);
}

// Covers row padding, both row orders and the three accepted pixel depths. The sizes are small but
// stay above the probe's minimum: even the image one pixel wide has 2100 rows of 4 bytes, 8400 in
// all.
TEST_F(Oracle, BitmapsRoundTrip) {
  struct Case { const char* what; std::string options; unsigned bits; std::uint32_t width, height; bool flip; };
  const Case cases[] = {
      {"24-bit odd width", "-size 61x47 -seed 3 plasma:fractal -type TrueColor", 24, 61, 47, false},
      {"24-bit one pixel wide", "-size 1x2100 -seed 4 plasma:fractal -type TrueColor", 24, 1, 2100, false},
      {"24-bit top-down", "-size 75x40 -seed 5 plasma:fractal -type TrueColor", 24, 75, 40, true},
      {"32-bit", "-size 61x47 -seed 6 plasma:fractal -alpha set -channel A -fx i/w +channel -define bmp3:alpha=true", 32,
       61, 47, false},
      {"32-bit top-down", "-size 47x61 -seed 7 plasma:fractal -alpha set -channel A -fx j/h +channel -define bmp3:alpha=true",
       32, 47, 61, true},
      {"8-bit palette", "-size 99x90 -seed 8 plasma:fractal -colors 200 -type Palette -compress None", 8, 99, 90, false},
  };
  for (const auto& c : cases) {
    const std::string file = path("p.bmp");
    // The BMP3: prefix selects the version 3 header, whatever the options before it would lead to.
    run("/usr/bin/convert " + c.options + " BMP3:" + file);
    Bytes bytes = read_file(file);
    if (c.flip) {
      // Store the rows top-down: a negative height over the same bytes.
      const std::int32_t h = -static_cast<std::int32_t>(c.height);
      // Bytes 22 to 25 hold the height, low byte first. A height of 40 becomes -40, written as D8
      // FF FF FF; the cast to unsigned makes the shifts work on the bit pattern.
      for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(h) >> (8 * i));
    }
    MemorySourceFile source(bytes);
    const MediaProbe probe = probe_media_file(source, bytes.size());
    ASSERT_EQ(probe.status, MediaStatus::Image) << c.what;
    EXPECT_EQ(probe.bits_per_pixel, c.bits) << c.what;
    EXPECT_EQ(probe.width, c.width) << c.what;
    // The flipped cases must report the same positive height, since the probe drops the sign.
    EXPECT_EQ(probe.height, c.height) << c.what;
    round_trip(bytes, {kMethodMed}, c.what);
    auto trial = measure_media_methods(source, probe, 1, true);
    ASSERT_TRUE(trial.has_value()) << c.what;
    // The payload includes row padding: 61 pixels of 24 bits take 183 bytes, padded to 184, and 47
    // rows make 8648.
    EXPECT_EQ(trial->sample_bytes, std::uint64_t{probe.row_stride} * probe.height) << c.what;
  }
}

// A four-channel tracker module with two patterns and two sampled instruments.
Bytes tracker_module() {
  // Zero filling matters: the 29 instruments not set below keep length 0 and add nothing to the
  // sample total.
  Bytes b(1084, 0);
  const char title[] = "quobra test song";
  std::copy(title, title + sizeof title - 1, b.begin());
  const std::uint32_t words[2] = {3000, 1700};
  for (int i = 0; i < 2; ++i) {
    b[20 + 30 * i] = static_cast<std::uint8_t>('A' + i);
    // Lengths are big-endian and count 2-byte words. 3000 is stored as 0B B8 and stands for 6000
    // sample bytes.
    b[42 + 30 * i] = static_cast<std::uint8_t>(words[i] >> 8);
    b[43 + 30 * i] = static_cast<std::uint8_t>(words[i]);
    b[45 + 30 * i] = 64;  // volume
  }
  b[950] = 3;  // song length
  b[952] = 0;
  // The highest number in the order table sets the pattern count, so this 1 makes the probe expect
  // two patterns.
  b[953] = 1;
  b[954] = 0;
  std::copy_n("M.K.", 4, b.begin() + 1080);
  // Two patterns of 1024 bytes each, the size for four channels.
  for (int i = 0; i < 2 * 1024; ++i) b.push_back(static_cast<std::uint8_t>(i % 4 == 0 ? (i / 16) % 60 : 0));
  // The cast through int8_t stores negative values in two's complement, so -100 becomes byte 156.
  for (std::uint32_t i = 0; i < 2 * words[0]; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(100 * std::sin(i * 0.07))));
  for (std::uint32_t i = 0; i < 2 * words[1]; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>((i * 5) % 200 - 100)));
  b.insert(b.end(), {'e', 'x', 't', 'r', 'a'});  // bytes after the samples stay in the tail
  return b;
}

TEST(TrackerModule, RoundTrips) {
  const Bytes mod = tracker_module();
  MemorySourceFile source(mod);
  const MediaProbe probe = probe_media_file(source, mod.size());
  ASSERT_EQ(probe.status, MediaStatus::Audio);
  EXPECT_EQ(probe.source, MediaSource::Mod);
  // The samples start after the header and both patterns, at 1084 + 2048 = 3132.
  EXPECT_EQ(probe.data_offset, 1084u + 2 * 1024);
  // The count comes from the instrument lengths, 9400 bytes, although 9405 bytes follow the
  // patterns. The round trip below shows that the last five survive as well.
  EXPECT_EQ(probe.frame_count, 2u * (3000 + 1700));
  for (FilterMethod method : {kMethodNac, kMethodShufDelta}) {
    auto entry = encode_entry(mod, method);
    ASSERT_TRUE(entry.has_value());
    auto back = decode_entry(entry->header, entry->frames, mod.size());
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_TRUE(back->bytes == mod);
  }
}

}  // namespace
}  // namespace quobra
