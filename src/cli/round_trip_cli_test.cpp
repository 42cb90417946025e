// Whole trees through the quobra program at every compression setting and
// thread count: add, test, extract, compare with diff -r, times and modes;
// and the zstd and xz programs reading the payloads we write.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/program_sandbox_for_tests.h"
#include "cli/tree_round_trip_for_tests.h"
#include "util/le_bytes.h"

namespace quobra {
namespace {

using testing::ProgramRun;
using testing::ProgramSandbox;
using testing::join_args;
using testing::noise;
using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

TEST(RoundTrip, TheVariedTreeAtEverySettingAndThreadCount) {
  ProgramSandbox box;
  testing::build_varied_tree(box.root());
  struct Case {
    Args options;
    std::uint8_t engine;
  };
  const std::vector<Case> cases = {
      {{"-m0"}, 0}, {{"-m1"}, 1}, {{"-m2"}, 1}, {{"-m3"}, 1}, {{"-m4"}, 1}, {{"-m5"}, 2},
      {{"-m0", "-mt4"}, 0}, {{"-m3", "-mt1"}, 1}, {{"-m3", "-mt4"}, 1}, {{"-m5", "-mt1"}, 2}, {{"-m5", "-mt4"}, 2},
  };
  std::map<std::string, Bytes> archives;
  for (const auto& c : cases) {
    Bytes archive = testing::tree_round_trip(box, c.options, "tree", testing::kVariedTreeEntries);
    ASSERT_GE(archive.size(), 12u);
    EXPECT_EQ(archive[10], c.engine) << join_args(c.options);
    archives[join_args(c.options)] = std::move(archive);
  }
  // The thread count never changes the bytes of a stored or a maximum-mode
  // archive (Zstandard's own workers cut the stream differently).
  EXPECT_EQ(archives["-m5 -mt1"], archives["-m5 -mt4"]);
  EXPECT_EQ(archives["-m0"], archives["-m0 -mt4"]);
  EXPECT_LT(archives["-m4"].size(), archives["-m1"].size());
  EXPECT_LT(archives["-m1"].size(), archives["-m0"].size());
}

// The record stream of a payload, as a map from entry name to its record bytes.
std::map<std::string, Bytes> records_by_name(const Bytes& stream) {
  std::map<std::string, Bytes> records;
  std::size_t pos = 0;
  auto need = [&](std::size_t n) { return pos + n <= stream.size(); };
  while (need(1)) {
    const std::size_t start = pos;
    const std::uint8_t type = stream[pos++];
    if (type == 0) {
      records["(end)"] = Bytes(stream.begin() + static_cast<std::ptrdiff_t>(start), stream.end());
      break;
    }
    if (type > 2 || !need(2)) break;  // no filtered records are expected here
    const std::size_t name_length = get_le<std::uint16_t>(std::span(stream).subspan(pos));
    pos += 2;
    if (!need(name_length + 12)) break;
    std::string name(stream.begin() + static_cast<std::ptrdiff_t>(pos),
                     stream.begin() + static_cast<std::ptrdiff_t>(pos + name_length));
    pos += name_length + 12;
    if (type == 1) {
      if (!need(8)) break;
      const std::uint64_t size = get_le<std::uint64_t>(std::span(stream).subspan(pos));
      if (!need(8 + size + 4)) break;
      pos += 8 + size + 4;
    }
    records[name] = Bytes(stream.begin() + static_cast<std::ptrdiff_t>(start),
                          stream.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  return records;
}

// The blocks of an engine-2 payload, each decoded by its peer program.
Bytes decode_blocks_with_peers(const ProgramSandbox& box, const Bytes& payload, int& lzma2_blocks) {
  Bytes stream;
  std::size_t pos = 0;
  for (int block = 0; pos < payload.size() && payload[pos] != 0; ++block) {
    const std::uint8_t type = payload[pos];
    std::string command;
    if (type == 1) {
      command = "zstd -q -d -c";
      pos += 1;
    } else if (type == 2) {
      const auto p = std::span(payload).subspan(pos + 1);
      command = "xz -q -d -c --format=raw --lzma2=dict=" + std::to_string(get_le<std::uint32_t>(p)) +
                ",lc=" + std::to_string(p[4]) + ",lp=" + std::to_string(p[5]) + ",pb=" + std::to_string(p[6]);
      pos += 8;
      ++lzma2_blocks;
    } else {
      ADD_FAILURE() << "block type " << int(type) << " has no peer decoder here";
      return stream;
    }
    Bytes coded;
    for (;;) {
      const std::uint32_t n = get_le<std::uint32_t>(std::span(payload).subspan(pos));
      pos += 4;
      if (n == 0) break;
      coded.insert(coded.end(), payload.begin() + static_cast<std::ptrdiff_t>(pos),
                   payload.begin() + static_cast<std::ptrdiff_t>(pos + n));
      pos += n;
    }
    const std::string name = "block" + std::to_string(block);
    testing::write_file(box.path(name), coded);
    ProgramRun r = box.sh(command + " " + name + " > " + name + ".out\n");
    EXPECT_EQ(r.status, 0) << command << r.err;
    Bytes decoded = testing::read_file(box.path(name + ".out"));
    stream.insert(stream.end(), decoded.begin(), decoded.end());
  }
  EXPECT_EQ(pos + 1, payload.size());  // the 0x00 end byte closes the payload
  return stream;
}

TEST(RoundTrip, PeerProgramsDecodeOurPayloads) {
  ProgramSandbox box;
  // Binary files only, so that maximum mode codes every group with LZMA2.
  ::mkdir(box.path("bin").c_str(), 0755);
  ::mkdir(box.path("bin/sub").c_str(), 0755);
  testing::write_file(box.path("bin/noise"), noise(700000, 4));
  std::string structured;
  for (std::uint32_t i = 0; i < 200000; ++i) structured.append(reinterpret_cast<const char*>(&i), 3);
  testing::write_file(box.path("bin/sub/structured"), structured);
  testing::write_file(box.path("bin/sub/empty"), "");

  auto archive = [&](const std::string& level) {
    ProgramRun r = box.sh("rm -f p.qob && $Q a -q " + level + " p.qob bin\n");
    EXPECT_EQ(r.status, 0) << r.err;
    Bytes bytes = testing::read_file(box.path("p.qob"));
    EXPECT_GT(bytes.size(), 12u);
    return bytes;
  };
  const Bytes stored = archive("-m0");
  const Bytes record_stream(stored.begin() + 12, stored.end());

  // Engine 1: the payload after the 12 header bytes is one Zstandard stream
  // whose content is exactly the record stream of the stored archive.
  for (const char* level : {"-m1", "-m4"}) {
    SCOPED_TRACE(level);
    const Bytes packed = archive(level);
    testing::write_file(box.path("payload.zst"), Bytes(packed.begin() + 12, packed.end()));
    ProgramRun r = box.sh("zstd -q -d -c --long=27 payload.zst > payload.out\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(box.path("payload.out")), record_stream);
  }

  // Engine 2: every LZMA2 block, deframed, decodes with xz using the block's
  // own settings, and together they give the same records.
  const Bytes blocks = archive("-m5");
  int lzma2_blocks = 0;
  const Bytes decoded = decode_blocks_with_peers(box, Bytes(blocks.begin() + 12, blocks.end()), lzma2_blocks);
  EXPECT_GE(lzma2_blocks, 2);  // the groups and the end block
  EXPECT_EQ(records_by_name(decoded), records_by_name(record_stream));
  EXPECT_EQ(records_by_name(decoded).size(), 6u);
}

}  // namespace
}  // namespace quobra
