// Reading with several threads gives what reading with one gives: for x, e,
// t, p and the listings l, v and lb on maximum-mode archives of several
// blocks (with one thread they read as they always have), with 1, 2, 4 and 8
// threads, the same files (bytes, modes, times), the same lines on standard
// output, the same messages on standard error and the same exit status, for
// intact archives and for damaged ones (a flipped byte in the first, a
// middle and the last block, an archive cut short, a damaged rebuild
// record), encrypted and split archives included; and x of a tree of many
// folders, where folders are made while earlier files are still rebuilt.

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/program_sandbox_for_tests.h"
#include "engine/block_writer.h"
#include "engine/codec_spec.h"
#include "media/filter_frame_writer.h"
#include "media/media_format.h"
#include "qob_format/archive_format.h"
#include "qob_format/entry_record_writer.h"
#include "recomp/recomp_builder.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {

using testing::ProgramRun;
using testing::ProgramSandbox;
using Bytes = std::vector<std::uint8_t>;

// Text of words, different for every seed.
Bytes words(std::uint32_t seed, std::size_t size) {
  static const char* kWords[] = {"archive", "block", "stream ", "thread", "extract", "deflate", "record", "\n",
                                 "quobra",  "solid", "group",   "frame ",  "coder",   "memory",  "order ", ", "};
  Bytes out;
  std::uint32_t x = seed * 2654435761u + 1;
  while (out.size() < size) {
    x = x * 1664525u + 1013904223u;
    const char* w = kWords[(x >> 24) % 16];
    out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    out.push_back(' ');
  }
  out.resize(size);
  return out;
}

// A gzip member of `plain`, made by zlib at level 6.
Bytes gzip_of(const Bytes& plain) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, plain.size()) + 64);
  z.next_in = const_cast<Bytef*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

bool is_listing(const std::string& command) { return command == "l" || command == "v" || command == "lb"; }

struct Entry {
  std::string name;
  Bytes data;
  bool folder = false;
};

// Flips one byte of the first stream's reconstruction record in a container.
void damage_reconstruction(Bytes& container) {
  std::size_t at = 0;
  if (container[0] == 0x00) at = 1 + 8 + static_cast<std::size_t>(get_le<std::uint64_t>(std::span(container).subspan(1)));
  ASSERT_EQ(container[at], 0x01);
  const auto plain = static_cast<std::size_t>(get_le<std::uint64_t>(std::span(container).subspan(at + 1)));
  const auto record = get_le<std::uint32_t>(std::span(container).subspan(at + 9));
  ASSERT_GT(record, 4u);
  container[at + 13 + plain + record / 2] ^= 0x55;
}

// An engine-2 archive with one LZMA2 block per group and the end block, as
// the parallel adder lays it out; gzip members become Deflate-recompressed
// entries. block_starts gets the offset of every block, the end block last.
Bytes maximum_mode_archive(const std::vector<std::vector<Entry>>& groups, std::vector<std::size_t>& block_starts,
                           const std::string& damaged_container = "") {
  Bytes archive = {0x89, 'Q', 'O', 'B', 0x0D, 0x0A, 0x1A, 0x0A, 3, 0, 2, 0};
  VectorWriter payload;
  BlockEncoder blocks(payload);
  std::uint64_t count = 0;
  for (const auto& group : groups) {
    block_starts.push_back(archive.size() + payload.bytes.size());
    EXPECT_TRUE(blocks.start_block(lzma2_codec(1 << 20, 3, 0, 2)));
    for (const Entry& e : group) {
      ++count;
      if (e.folder) {
        EXPECT_TRUE(write_entry_record(blocks, kRecordFolder, e.name, 1700000000, 0755, std::nullopt));
        continue;
      }
      auto build = e.data.size() > 2 && e.data[0] == 0x1F ? build_recomp_container(e.data, RecompSource::Gzip)
                                                          : std::nullopt;
      if (build) {
        Bytes container = build->bytes();
        if (e.name == damaged_container) damage_reconstruction(container);
        EXPECT_TRUE(write_entry_record(blocks, kRecordFiltered, e.name, 1700000100 + count, 0640, e.data.size()));
        const Bytes filter = {kFilterKindDeflate, kMethodRecomp, 0};
        EXPECT_TRUE(blocks.write_all(filter));
        FilterFrameWriter frames(blocks);
        EXPECT_TRUE(frames.write(container));
        EXPECT_TRUE(frames.finish());
      } else {
        EXPECT_TRUE(write_entry_record(blocks, kRecordFile, e.name, 1700000100 + count, 0600, e.data.size()));
        EXPECT_TRUE(blocks.write_all(e.data));
      }
      Bytes crc;
      put_le<std::uint32_t>(crc, crc32_of(e.data));
      EXPECT_TRUE(blocks.write_all(crc));
    }
    EXPECT_TRUE(blocks.finish_block());
  }
  block_starts.push_back(archive.size() + payload.bytes.size());
  EXPECT_TRUE(blocks.start_block(kEndBlockCodec));
  EXPECT_TRUE(write_end_record(blocks, count));
  EXPECT_TRUE(blocks.finish_block_stream());
  archive.insert(archive.end(), payload.bytes.begin(), payload.bytes.end());
  return archive;
}

std::vector<std::vector<Entry>> fixture_groups() {
  std::vector<std::vector<Entry>> groups;
  for (std::uint32_t g = 0; g < 4; ++g) {
    std::vector<Entry> group;
    if (g == 0) group.push_back({"docs", {}, true});
    for (std::uint32_t i = 0; i < 2; ++i) {
      const std::uint32_t seed = g * 10 + i;
      group.push_back({fmt::format("docs/g{}-{}.txt", g, i), words(seed, 60000 + 7919 * i)});
      group.push_back({fmt::format("docs/g{}-{}.gz", g, i), gzip_of(words(seed + 100, 30000 + 4001 * i))});
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// Four blocks of ten folders, each with its own gzip file and a text file;
// at the end a gzip file "clash" and, after it, a folder and a file below a
// folder of that name, which the file leaves no room for.
std::vector<std::vector<Entry>> many_folder_groups() {
  std::vector<std::vector<Entry>> groups;
  for (std::uint32_t g = 0; g < 4; ++g) {
    std::vector<Entry> group;
    for (std::uint32_t i = 0; i < 10; ++i) {
      const std::uint32_t seed = g * 10 + i;
      const std::string folder = fmt::format("pkg-{:02}", seed);
      group.push_back({folder, {}, true});
      group.push_back({folder + "/changelog.gz", gzip_of(words(seed + 200, 20000 + 997 * i))});
      if (i % 3 == 0) group.push_back({folder + "/notes/readme.txt", words(seed + 300, 3000)});
    }
    groups.push_back(std::move(group));
  }
  groups.back().push_back({"clash", gzip_of(words(999, 40000))});
  groups.back().push_back({"clash/sub", {}, true});
  groups.back().push_back({"clash/sub/late.gz", gzip_of(words(998, 5000))});
  return groups;
}

class ParallelReading : public ::testing::Test {
 protected:
  // Everything a run shows with each thread count: status, standard output
  // and error, and the extracted tree with each file's mode, time and
  // checksum (or the checksum of standard output for p).
  std::vector<std::string> outcomes(const std::string& archive, const std::string& command,
                                    const std::string& options) const {
    // A listing's lines are compared as they are.
    const bool listing = is_listing(command);
    const std::string target = command == "p" ? " >printed" : listing ? "" : " -d out";
    ProgramRun r = box.sh(fmt::format(
        "for n in 1 2 4 8; do\n"
        "  rm -rf out printed && mkdir out\n"
        "  $Q {} -y -mt$n {} {}{} 2>err\n  echo \"status $?\"\n"
        "  [ -f printed ] && cksum <printed\n"
        "  (cd out && find . -type d | sort && find . -type f -printf '%p %m %T@\\n' | sort &&"
        " find . -type f | sort | xargs -r cksum)\n"
        "  echo '--- stderr'; cat err; echo '=== end'\n"
        "done\n",
        command, options, archive, target));
    // The summary's elapsed time is the one thing allowed to differ.
    const std::string out = std::regex_replace(r.out, std::regex(R"(, [0-9.]+s\n)"), ", Ts\n");
    std::vector<std::string> runs;
    for (std::size_t at = 0, end; (end = out.find("=== end\n", at)) != std::string::npos; at = end + 8)
      runs.push_back(out.substr(at, end - at));
    EXPECT_EQ(runs.size(), 4u) << r.out << r.err;
    return runs;
  }
  // Every thread count gives what one thread gives; returns that.
  std::string same_for_all_threads(const std::string& archive, const std::string& command,
                                   const std::string& options = "") const {
    const auto runs = outcomes(archive, command, options);
    if (runs.size() != 4) return "";
    for (std::size_t i = 1; i < runs.size(); ++i)
      EXPECT_EQ(runs[i], runs[0]) << command << " " << archive << " with " << (1 << i) << " threads";
    return runs[0];
  }
  ProgramSandbox box;
};

TEST_F(ParallelReading, DamagedMaximumModeArchivesReadAlikeWithEveryThreadCount) {
  const auto groups = fixture_groups();
  std::vector<std::size_t> starts;
  const Bytes good = maximum_mode_archive(groups, starts);
  ASSERT_EQ(starts.size(), 5u);
  std::vector<std::size_t> unused;
  const Bytes bad_record = maximum_mode_archive(groups, unused, "docs/g1-1.gz");

  auto flipped = [&](std::size_t at) {
    Bytes b = good;
    b[at] ^= 0x20;
    return b;
  };
  const std::map<std::string, Bytes> archives = {
      {"intact.qob", good},
      {"first-block.qob", flipped(starts[0] + (starts[1] - starts[0]) / 3)},
      {"middle-block.qob", flipped((starts[2] + starts[3]) / 2)},
      {"last-group-block.qob", flipped(starts[3] + (starts[4] - starts[3]) / 2)},
      {"end-block.qob", flipped(starts[4] + 14)},
      {"cut.qob", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 6 / 10))},
      {"rebuild-record.qob", bad_record},
  };
  for (const auto& [name, bytes] : archives) testing::write_file(box.path(name), bytes);

  for (const auto& [name, bytes] : archives) {
    // e and p take the same path through the reader as x; they run on the
    // archives where their own output order matters.
    const bool all_commands = name == "intact.qob" || name == "rebuild-record.qob";
    for (const std::string command : {"x", "e", "t", "p", "l", "v", "lb"}) {
      if (!all_commands && (command == "e" || command == "p" || command == "lb")) continue;
      const std::string seen = same_for_all_threads(name, command);
      // Guard against two runs being equally wrong: intact reads succeed,
      // damaged ones fail with a status of their own. A listing drains a
      // rebuild record without reading it, and lists it whole.
      if (name == "intact.qob" || (name == "rebuild-record.qob" && is_listing(command))) {
        EXPECT_NE(seen.find("status 0\n"), std::string::npos) << command << seen;
      } else {
        EXPECT_EQ(seen.find("status 0\n"), std::string::npos) << name << " " << command << seen;
      }
    }
  }
}

TEST_F(ParallelReading, TreesOfManyFoldersExtractAlikeWithEveryThreadCount) {
  const auto groups = many_folder_groups();
  std::vector<std::size_t> unused;
  testing::write_file(box.path("folders.qob"), maximum_mode_archive(groups, unused));
  // A failure early on: the folders met after it are not left behind.
  testing::write_file(box.path("folders-bad.qob"), maximum_mode_archive(groups, unused, "pkg-03/changelog.gz"));
  const std::string seen = same_for_all_threads("folders.qob", "x");
  EXPECT_NE(seen.find("./pkg-39/notes\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Not a directory"), std::string::npos) << seen;
  // e puts every changelog.gz in one place, each replacing the one before.
  EXPECT_NE(same_for_all_threads("folders.qob", "e").find("./changelog.gz "), std::string::npos);
  const std::string bad = same_for_all_threads("folders-bad.qob", "x");
  EXPECT_EQ(bad.find("status 0\n"), std::string::npos) << bad;
  EXPECT_EQ(bad.find("./pkg-04\n"), std::string::npos) << bad;
}

TEST_F(ParallelReading, IntactFilesComeBackWhole) {
  const auto groups = fixture_groups();
  std::vector<std::size_t> starts;
  testing::write_file(box.path("intact.qob"), maximum_mode_archive(groups, starts));
  ProgramRun r = box.sh("rm -rf out && $Q x -y -mt8 intact.qob -d out >/dev/null\n");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& group : groups)
    for (const Entry& e : group)
      if (!e.folder) {
        EXPECT_EQ(testing::read_file(box.path("out/" + e.name)), e.data) << e.name;
      }
}

TEST_F(ParallelReading, EncryptedAndSplitArchivesReadAlikeWithEveryThreadCount) {
  ASSERT_EQ(box.sh("mkdir -p tree/docs\n").status, 0);
  std::string script = "set -e\n";
  const auto groups = fixture_groups();
  for (const auto& group : groups)
    for (const Entry& e : group)
      if (!e.folder) testing::write_file(box.path("tree/" + e.name), e.data);
  // Incompressible bytes, so that the archive spans several volumes.
  Bytes noise(200000);
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
  testing::write_file(box.path("tree/noise.bin"), noise);
  script +=
      "$Q a -q -m5 -pSECRET-PASSWORD enc.qob tree\n"
      "$Q a -q -m5 -v64k split.qob tree\n"
      "cp enc.qob enc-flipped.qob\n"
      // Every bit of the middle byte turned, so it changes whatever the
      // random salt made it (writing a fixed letter left it as it was when
      // it was that letter already).
      "at=$(( $(stat -c %s enc.qob) / 2 ))\n"
      "byte=$(od -An -tu1 -j \"$at\" -N1 enc.qob | tr -d ' ')\n"
      "printf \"\\\\$(printf %o $(( 255 - byte )))\" | dd of=enc-flipped.qob bs=1 seek=\"$at\" conv=notrunc 2>/dev/null\n"
      "if cmp -s enc.qob enc-flipped.qob; then exit 9; fi\n";
  ProgramRun made = box.sh(script);
  ASSERT_EQ(made.status, 0) << made.err;
  ProgramRun volumes = box.sh("ls split.q* | sort\n");
  ASSERT_NE(volumes.out.find("split.q01"), std::string::npos) << volumes.out;

  for (const std::string command : {"x", "t", "l", "v", "lb"}) {
    EXPECT_NE(same_for_all_threads("enc.qob", command, "-pSECRET-PASSWORD").find("status 0\n"), std::string::npos);
    EXPECT_NE(same_for_all_threads("split.qob", command).find("status 0\n"), std::string::npos);
  }
  for (const std::string command : {"x", "v"})
    EXPECT_EQ(same_for_all_threads("enc-flipped.qob", command, "-pSECRET-PASSWORD").find("status 0\n"),
              std::string::npos);
  EXPECT_EQ(same_for_all_threads("enc.qob", "t", "-pWRONG-PASSWORD").find("status 0\n"), std::string::npos);
  EXPECT_NE(same_for_all_threads("split.qob", "p").find("status 0\n"), std::string::npos);
  // The last volume cut short.
  ASSERT_EQ(box.sh("last=$(ls split.q* | sort | tail -1)\ntruncate -s -100 \"$last\"\n").status, 0);
  for (const std::string command : {"x", "t", "l"})
    EXPECT_EQ(same_for_all_threads("split.qob", command).find("status 0\n"), std::string::npos);
}

}  // namespace
}  // namespace quobra
