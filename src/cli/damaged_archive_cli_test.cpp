// Damaged, truncated and crafted archives given to the quobra program: each
// gives its own message on standard error and the exit status of its kind,
// and nothing is kept that failed its check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "cli/program_sandbox_for_tests.h"
#include "engine/compressor.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {

using testing::ProgramRun;
using testing::ProgramSandbox;
using Bytes = std::vector<std::uint8_t>;

// The left side is taken by value, so a chain of additions keeps appending to one temporary and
// the named parts stay unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Four bytes, lowest first, the form of the frame lengths in a block.
Bytes u32(std::uint32_t v) {
  Bytes b;
  put_le(b, v);
  return b;
}
// The version is byte 8 and the engine byte 10. The tests below put plain records behind engine 0
// and a series of blocks behind engine 2.
Bytes header(std::uint8_t engine) { return {0x89, 'Q', 'O', 'B', 0x0D, 0x0A, 0x1A, 0x0A, 3, 0, engine, 0}; }

// A file record with its data and CRC.
Bytes one_file_stream(const std::string& name, const std::string& data) {
  Bytes b;
  // The 20 covers the time, the mode and the data size, 8 + 4 + 8 bytes.
  b.reserve(1 + 2 + name.size() + 20 + data.size() + 4);
  b.push_back(1);
  put_le<std::uint16_t>(b, static_cast<std::uint16_t>(name.size()));
  for (char c : name) b.push_back(static_cast<std::uint8_t>(c));
  put_le<std::uint64_t>(b, 1000000000);
  put_le<std::uint32_t>(b, 0644);
  put_le<std::uint64_t>(b, data.size());
  const Bytes content(data.begin(), data.end());
  for (std::uint8_t c : content) b.push_back(c);
  put_le<std::uint32_t>(b, crc32_of(content));
  return b;
}
// The count must equal the number of records before it, 1 for the streams built here.
Bytes end_record(std::uint64_t count) {
  Bytes b = {0};
  put_le<std::uint64_t>(b, count);
  return b;
}

// The settings have to agree with kLzma2Header, because the raw coder output is wrapped in a block
// that announces its parameters there.
Bytes lzma2_raw(const Bytes& data) {
  VectorWriter out;
  auto coder = Lzma2Compressor::create(1 << 20, 3, 0, 2);
  EXPECT_TRUE(coder);
  EXPECT_TRUE((*coder)->write(data, out));
  EXPECT_TRUE((*coder)->finish(out));
  return out.bytes;
}
Bytes zstd_frame(const Bytes& data) {
  VectorWriter out;
  auto coder = ZstdCompressor::create(3);
  EXPECT_TRUE(coder);
  EXPECT_TRUE((*coder)->write(data, out));
  EXPECT_TRUE((*coder)->finish(out));
  return out.bytes;
}
// A block of the given header whose coder output is one frame.
Bytes block(const Bytes& block_header, const Bytes& coded) {
  // Each frame is preceded by its length, and a length of zero ends the block. The zero byte that
  // ends the whole series of blocks is added by the callers.
  return block_header + u32(static_cast<std::uint32_t>(coded.size())) + coded + u32(0);
}
// The first byte is the block type. The next four are the dictionary size, lowest byte first:
// 0x00100000 is 1,048,576.
const Bytes kLzma2Header = {2, 0, 0, 0x10, 0, 3, 0, 2};  // dictionary 1 MiB, lc 3, lp 0, pb 2

// SetUp lets the program pack the same folder with three settings. The tests then cut or alter
// copies of those archives, or build their own bytes, and pass them to on().
class DamagedArchives : public ::testing::Test {
 protected:
  void SetUp() override {
    // set -e stops the script at its first failing step, so an archive that could not be made
    // fails SetUp instead of confusing a later test.
    ProgramRun made = box.sh(
        "set -e\nmkdir -p src/sub\nseq 1 30000 > src/numbers.txt\nprintf 'second file\\n' > src/sub/b.txt\n"
        "for m in 0 3 5; do $Q a -q -m$m m$m.qob src; done\n");
    ASSERT_EQ(made.status, 0) << made.err;
    for (int m : {0, 3, 5}) good[m] = testing::read_file(box.path(fmt::format("m{}.qob", m)));
  }
  // Runs a command on archive bytes written as x.qob.
  ProgramRun on(const Bytes& archive, const std::string& command = "t") const {
    // Every run overwrites x.qob and removes out first, so what lies in out afterwards comes from
    // this run. The command's options go before the archive name.
    testing::write_file(box.path("x.qob"), archive);
    return box.sh("rm -rf out && $Q " + command + " x.qob\n");
  }
  ProgramSandbox box;
  // Indexed by the number given to -m; 1, 2 and 4 stay empty.
  Bytes good[6];
};

TEST_F(DamagedArchives, AFlippedDataByteFailsItsCrcAndNothingIsKept) {
  Bytes flipped = good[0];
  // The flip hits the first character and turns '2' (0x32) into '3' (0x33). The length stays the
  // same, so the record structure remains intact and the CRC is what fails.
  const std::string marker = "29999\n";  // inside the data of src/numbers.txt
  auto at = std::search(flipped.begin(), flipped.end(), marker.begin(), marker.end());
  ASSERT_NE(at, flipped.end());
  *at ^= 0x01;

  ProgramRun r = on(flipped);
  EXPECT_EQ(r.status, 3);
  // The failed file is reported on standard error, while the lines of good files go to standard
  // output.
  EXPECT_EQ(r.err, "Testing   src/numbers.txt   FAILED (CRC mismatch)\nERROR: 1 file(s) failed the CRC check.\n");
  EXPECT_NE(r.out.find("Testing   src/sub/b.txt   OK\n"), std::string::npos) << r.out;  // testing goes on

  r = on(flipped, "x -o+ -d out");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ERROR: CRC mismatch in 'src/numbers.txt': the archive is damaged. The file was not kept.\n");
  EXPECT_FALSE(testing::exists(box.path("out/src/numbers.txt")));
}

// The damage sits in or right after the 12-byte header. Status 3 stands for a damaged or foreign
// file, status 2 for an archive that needs a newer program.
TEST_F(DamagedArchives, ShortMissingAndForeignFiles) {
  struct Case {
    const char* label;
    Bytes bytes;
    int status;
    std::string err;
  };
  Bytes bad_signature = good[0];
  bad_signature[1] = 'X';
  Bytes newer = good[0];
  newer[8] = 4;
  Bytes unknown_engine = good[0];
  unknown_engine[10] = 3;
  // The 11 bytes are one short of a header. The header alone is accepted as such and then fails at
  // the first record, which gives the message for a truncated file.
  const std::vector<Case> cases = {
      {"empty file", {}, 3, "ERROR: 'x.qob' is not a valid .qob archive (file too short).\n"},
      {"11 bytes", Bytes(good[0].begin(), good[0].begin() + 11), 3,
       "ERROR: 'x.qob' is not a valid .qob archive (file too short).\n"},
      {"bad signature", bad_signature, 3, "ERROR: 'x.qob' is not a .qob archive (bad signature).\n"},
      {"version 4", newer, 2,
       "ERROR: Unsupported archive version 4. This quobra understands version 3; please update quobra.\n"},
      {"engine 3", unknown_engine, 2, "ERROR: Archive uses an unknown compression method; please update quobra.\n"},
      {"only the header", header(0), 3, "ERROR: Reading archive: unexpected end of archive (file truncated?)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Testing, extracting and listing must report the same error, since none of them gets as far
    // as a file.
    for (const char* command : {"t", "x -d out", "l"}) {
      ProgramRun r = on(c.bytes, command);
      EXPECT_EQ(r.status, c.status) << command;
      EXPECT_EQ(r.err, c.err) << command;
    }
    EXPECT_FALSE(testing::exists(box.path("out")));
  }
  // A file that does not exist gives status 2, apart from the 3 of a damaged one.
  ProgramRun r = box.sh("$Q t missing.qob\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ERROR: Cannot open 'missing.qob': file not found.\n");
}

TEST_F(DamagedArchives, TruncationAtEverySetting) {
  const std::string cut_text = "ERROR: Reading archive: unexpected end of archive (file truncated?)\n";
  const std::string end_text = "ERROR: Verifying end of archive: unexpected end of archive (file truncated?)\n";
  struct Case {
    const char* label;
    Bytes bytes;
    std::string err;
  };
  // Keeps the first bytes; keep must not exceed the size of the archive.
  auto cut = [](const Bytes& b, std::size_t keep) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(keep)); };
  // numbers.txt takes 168,894 bytes, nearly all of the stored archive, so half of that archive
  // ends inside its data. The end record has 9 bytes, of which 6 remain. Cutting 2 bytes off a
  // Zstandard checksum, or the final zero byte off the blocks, leaves the records complete, so the
  // error appears when the end is verified.
  const std::vector<Case> cases = {
      {"stored, inside the data", cut(good[0], good[0].size() / 2),
       "ERROR: Unexpected end of archive (file truncated?).\n"},
      {"stored, inside the end record", cut(good[0], good[0].size() - 3), cut_text},
      {"zstd stream, in the middle", cut(good[3], good[3].size() / 2), cut_text},
      {"zstd stream, inside its checksum", cut(good[3], good[3].size() - 2), end_text},
      {"blocks, inside a frame", cut(good[5], good[5].size() / 2), cut_text},
      {"blocks, without the end byte", cut(good[5], good[5].size() - 1), end_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRun r = on(c.bytes);
    EXPECT_EQ(r.status, 3);
    // Just the end is compared, which leaves room for lines about single files before the final
    // error.
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
  }
}

// Every check of the block stream and record reader, each met by a crafted archive.
TEST_F(DamagedArchives, CraftedBlocksAndRecords) {
  const Bytes records = one_file_stream("a.txt", "hello, blocks\n") + end_record(1);
  // No name follows the length, so the expected message can come only from checking the length
  // before reading on.
  Bytes long_name = {1};
  put_le<std::uint16_t>(long_name, 4097);
  const Bytes frame = zstd_frame(records);
  Bytes checksum_flipped = frame;
  // The frame ends with its checksum, so the content still decodes and the comparison fails.
  checksum_flipped.back() ^= 0x55;
  struct Case {
    const char* label;
    Bytes archive;
    std::string err;
  };
  // Several values sit just past a limit. lc 3 with lp 2 makes 5, where LZMA2 allows a sum of 4;
  // the bytes FF 0F 00 00 are 4,095, one below the smallest dictionary; and 1,048,577 is one byte
  // over 1 MiB. The X and Y are counted in the frame's length, so they are read as part of the
  // block and found behind the end of its LZMA2 data.
  const std::vector<Case> cases = {
      {"unknown block type", header(2) + Bytes{7},
       "ERROR: Reading archive: unknown compression engine (archive made by a newer quobra?)\n"},
      {"LZMA2 lc 3 with lp 2", header(2) + Bytes{2, 0, 0, 0x10, 0, 3, 2, 2},
       "ERROR: Reading archive: invalid LZMA2 parameters (damaged archive)\n"},
      {"LZMA2 dictionary of 4,095 bytes", header(2) + Bytes{2, 0xFF, 0x0F, 0, 0, 3, 0, 2},
       "ERROR: Reading archive: invalid LZMA2 parameters (damaged archive)\n"},
      {"PPMd order 17", header(2) + Bytes{3, 17, 0, 0, 0x10, 0, 0},
       "ERROR: Reading archive: invalid PPMd parameters (damaged archive)\n"},
      {"frame of 1,048,577 bytes", header(2) + Bytes{1} + u32(1048577),
       "ERROR: Reading archive: compressed block frame is too large (damaged archive)\n"},
      {"frame cut short", header(2) + Bytes{1} + u32(static_cast<std::uint32_t>(frame.size())) +
                              Bytes(frame.begin(), frame.begin() + 10),
       "ERROR: Reading archive: unexpected end of archive (file truncated?)\n"},
      {"data after the end of an LZMA2 block",
       header(2) + block(kLzma2Header, lzma2_raw(one_file_stream("a.txt", "x\n")) + Bytes{'X', 'Y'}) +
           block(kLzma2Header, lzma2_raw(end_record(1))) + Bytes{0},
       "ERROR: Reading archive: unexpected data after the end of a compressed block\n"},
      {"Zstandard checksum", header(2) + block({1}, checksum_flipped) + Bytes{0},
       "ERROR: Archive is damaged: Restored data doesn't match checksum\n"},
      {"unknown record type", header(0) + Bytes{4}, "ERROR: Archive is damaged (unknown record type).\n"},
      {"name of 4,097 bytes", header(0) + long_name, "ERROR: Archive is damaged (bad name length).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRun r = on(c.archive);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
  }
  // The same record stream, well formed, in both kinds of block, and split
  // inside its file record across an LZMA2 and a Zstandard block.
  const Bytes first(records.begin(), records.begin() + 9), rest(records.begin() + 9, records.end());
  // The split archive shows that the records form one stream: a record may begin in one block and
  // go on in the next, even under another compression method.
  for (const Bytes& good_blocks : {header(2) + block(kLzma2Header, lzma2_raw(records)) + Bytes{0},
                                   header(2) + block({1}, zstd_frame(records)) + Bytes{0},
                                   header(2) + block(kLzma2Header, lzma2_raw(first)) + block({1}, zstd_frame(rest)) +
                                       Bytes{0}}) {
    ProgramRun r = on(good_blocks);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Testing   a.txt   OK\n\nAll OK (1 entries)\n");
  }
}

}  // namespace
}  // namespace quobra
