// The payload engines: block framing, the limits a reader checks, and
// independent decoders (the zstd and xz programs) reading what we write.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "engine/block_reader.h"
#include "engine/block_writer.h"
#include "engine/compressor.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;

using MemoryWriter = VectorWriter;

// Takes `a` by value and grows that copy, so the operands stay unchanged and sums can be chained
// to spell out a payload piece by piece.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Little-endian, as the format stores its lengths: u32(262144) gives the bytes 00 00 04 00.
Bytes u32(std::uint32_t v) {
  Bytes b;
  put_le(b, v);
  return b;
}

// Partly compressible and repeatable for a given seed: each index divisible by 3 gets a random
// byte, the others a letter from a 17-step cycle. Index 1 gives 'b', 2 gives 'c', 3 is random and
// 4 gives 'e'.
Bytes mixed_data(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 3 == 0 ? rng() : 'a' + i % 17);
  return b;
}

// Decodes a payload completely, or returns the first error's text.
std::pair<Bytes, std::string> decode(const Bytes& payload, PayloadEngine engine, std::size_t piece = 65536) {
  auto reader = BlockReader::create(std::make_unique<SpanReader>(payload), engine);
  if (!reader) return {{}, reader.error().message()};
  Bytes out, chunk(piece);
  for (;;) {
    auto got = (*reader)->read(chunk);
    // What was decoded before the failure is returned with the message, so tests can check both
    // the partial output and the error.
    if (!got) return {out, got.error().message()};
    if (*got == 0) return {out, ""};
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

// Encodes each pair as its own block, then ends the stream. The checks are EXPECT because gtest's
// ASSERT macros need a function that returns void.
Bytes encode_blocks(const std::vector<std::pair<CodecSpec, Bytes>>& blocks) {
  MemoryWriter out;
  BlockEncoder encoder(out);
  for (const auto& [spec, data] : blocks) {
    EXPECT_TRUE(encoder.start_block(spec));
    EXPECT_TRUE(encoder.write_all(data));
  }
  EXPECT_TRUE(encoder.finish_block_stream());
  return out.bytes;
}

// The 5-byte block sits between two large ones, so the reader has to switch from Zstandard to
// LZMA2 and back, with a new decoder each time.
TEST(BlockStream, RoundTripAcrossCodersAndBlocks) {
  const Bytes a = mixed_data(700000, 1), b = mixed_data(5, 2), c = mixed_data(300000, 3);
  Bytes payload = encode_blocks({{zstd_codec(3), a}, {lzma2_codec(1 << 20, 3, 0, 2), b}, {zstd_codec(19), c}});
  auto [decoded, error] = decode(payload, PayloadEngine::Blocks, 1);  // one byte at a time crosses every boundary
  EXPECT_EQ(error, "");
  EXPECT_EQ(decoded, a + b + c);
}

TEST(BlockStream, EmptyStreamAndExactFrames) {
  // A lone end byte is a complete payload: the reader sees the end before any coder is opened and
  // returns 0 at once.
  auto [nothing, error] = decode({0}, PayloadEngine::Blocks);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(nothing.empty());

  // Incompressible zstd output of more than one frame: every frame but the
  // last is exactly 262,144 bytes.
  Bytes noise(600000);
  std::mt19937 rng(5);
  for (auto& x : noise) x = static_cast<std::uint8_t>(rng());
  Bytes payload = encode_blocks({{zstd_codec(1), noise}});
  ASSERT_EQ(payload[0], 1);
  std::size_t pos = 1;
  std::vector<std::uint32_t> frames;
  // Starts after the one-byte Zstandard header. pos also steps over the terminating zero length,
  // so the loop leaves it on the end byte.
  for (;;) {
    std::uint32_t n = get_le<std::uint32_t>(std::span(payload).subspan(pos));
    pos += 4 + n;
    if (n == 0) break;
    frames.push_back(n);
  }
  // Random input does not shrink, so 600,000 bytes fill two frames of 262,144 and leave at least
  // 75,712 bytes for a third.
  ASSERT_GE(frames.size(), 3u);
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i], 262144u);
  EXPECT_EQ(payload[pos], 0);
  EXPECT_EQ(pos + 1, payload.size());
}

// Coder output of exactly 262,144 bytes is one full frame and then directly
// the 0 length, never an empty frame between them.
TEST(BlockStream, CoderOutputOfExactlyOneFrame) {
  std::mt19937 rng(12);
  Bytes noise(262144);
  for (auto& x : noise) x = static_cast<std::uint8_t>(rng());
  // Stored Zstandard blocks grow the output by a fixed overhead; find the
  // input length that makes it exactly one frame.
  for (std::size_t n = 262144 - 64; n <= 262144; ++n) {
    Bytes input(noise.begin(), noise.begin() + static_cast<std::ptrdiff_t>(n));
    Bytes payload = encode_blocks({{zstd_codec(1), input}});
    // Block type 1 byte, frame length 4, frame 262,144, zero length 4, end byte 1: 262,154 bytes
    // in all. An extra empty frame would add four more.
    if (payload.size() != 1 + 4 + 262144 + 4 + 1) continue;
    EXPECT_EQ(get_le<std::uint32_t>(std::span(payload).subspan(1)), 262144u);
    // The terminator follows the frame directly, at 1 + 4 + 262,144.
    EXPECT_EQ(get_le<std::uint32_t>(std::span(payload).subspan(5 + 262144)), 0u);
    EXPECT_EQ(payload.back(), 0);
    EXPECT_EQ(decode(payload, PayloadEngine::Blocks).first, input);
    return;
  }
  FAIL() << "no input length gave exactly one frame";
}

// A block header followed by frames built by hand.
Bytes lzma_header(std::uint32_t dict, std::uint8_t lc, std::uint8_t lp, std::uint8_t pb) {
  // Eight bytes: the type, four for the dictionary size and one each for lc, lp and pb. Values are
  // not checked, so that invalid headers can be built too.
  return Bytes{2} + u32(dict) + Bytes{lc, lp, pb};
}

TEST(BlockStream, ReaderRefusesBadHeadersAndFrames) {
  const std::string bad_lzma = "invalid LZMA2 parameters (damaged archive)";
  const std::string bad_ppmd = "invalid PPMd parameters (damaged archive)";
  auto ppmd = [](std::uint8_t order, std::uint32_t memory, std::uint8_t reserved) {
    return Bytes{3, order} + u32(memory) + Bytes{reserved};
  };
  struct Case {
    const char* label;
    Bytes payload;
    std::string error;  // the first error met while decoding everything
  };
  // Behind a valid LZMA2 header this gives the coder no input, so "premature eof" shows that the
  // header was accepted and decoding failed only afterwards.
  const Bytes end_block = Bytes{0, 0, 0, 0, 0};  // an empty frame list, then the end byte
  // The lc and lp cases sit on both sides of the limit on their sum: 4 + 0 and 0 + 4 pass, 3 + 2
  // is refused. Header cases that must be refused carry no frames, because the error has to come
  // before any are read.
  const std::vector<Case> cases = {
      {"unknown block type", Bytes{7}, "unknown compression engine (archive made by a newer quobra?)"},
      {"lc 4 lp 0 accepted", lzma_header(4096, 4, 0, 0) + end_block, "premature eof"},
      {"lc 0 lp 4 accepted", lzma_header(4096, 0, 4, 0) + end_block, "premature eof"},
      {"lc 3 lp 2", lzma_header(4096, 3, 2, 0), bad_lzma},
      {"pb 5", lzma_header(4096, 0, 0, 5), bad_lzma},
      {"dictionary 4,095", lzma_header(4095, 3, 0, 2), bad_lzma},
      {"dictionary 1.5 GiB + 1", lzma_header(1610612737, 3, 0, 2), bad_lzma},
      {"PPMd order 1", ppmd(1, 1 << 20, 0), bad_ppmd},
      {"PPMd order 17", ppmd(17, 1 << 20, 0), bad_ppmd},
      {"PPMd memory 65,535", ppmd(6, 65535, 0), bad_ppmd},
      {"PPMd memory 1 GiB + 1", ppmd(6, 1073741825, 0), bad_ppmd},
      {"PPMd reserved 1", ppmd(6, 1 << 20, 1), bad_ppmd},
      {"frame of 1,048,577", Bytes{1} + u32(1048577), "compressed block frame is too large (damaged archive)"},
      {"missing end byte", encode_blocks({{zstd_codec(3), mixed_data(100, 4)}}), ""},
      {"cut before the frame length", Bytes{1}, "failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    Bytes payload = c.payload;
    // The table holds this payload whole, and its empty error text is not used. With the end byte
    // removed, the block itself still decodes, and the reader fails when it looks for the next
    // type byte.
    if (std::string(c.label) == "missing end byte") {
      payload.pop_back();
      EXPECT_EQ(decode(payload, PayloadEngine::Blocks).second, "failed to fill whole buffer") << c.label;
      continue;
    }
    EXPECT_EQ(decode(payload, PayloadEngine::Blocks).second, c.error) << c.label;
  }
  // The dictionary limits themselves are accepted.
  for (std::uint32_t dict : {4096u, 1610612736u}) {
    const Bytes payload = lzma_header(dict, 3, 0, 2) + end_block;
    auto reader = BlockReader::create(std::make_unique<SpanReader>(payload), PayloadEngine::Blocks);
    std::uint8_t byte;
    auto got = (*reader)->read({&byte, 1});
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message(), bad_lzma) << dict;
  }
}

TEST(BlockStream, AnyFrameLengthUpTo1MiBAndTruncationInsideAFrame) {
  Bytes noise(1100000);
  std::mt19937 rng(11);
  for (auto& x : noise) x = static_cast<std::uint8_t>(rng());
  MemoryWriter coded;
  auto c = ZstdCompressor::create(1);
  ASSERT_TRUE((*c)->write(noise, coded));
  ASSERT_TRUE((*c)->finish(coded));
  // Without more than 1 MiB of coder output there would be nothing to put into the second frame
  // below.
  ASSERT_GT(coded.bytes.size(), 1048576u);
  // Re-cut into a first frame of exactly 1 MiB and the rest.
  Bytes first(coded.bytes.begin(), coded.bytes.begin() + 1048576), rest(coded.bytes.begin() + 1048576, coded.bytes.end());
  // The writer cuts at 262,144 bytes, so a frame of the largest length a reader accepts has to be
  // assembled by hand.
  Bytes payload = Bytes{1} + u32(1048576) + first + u32(static_cast<std::uint32_t>(rest.size())) + rest + u32(0) + Bytes{0};
  auto [decoded, error] = decode(payload, PayloadEngine::Blocks);
  EXPECT_EQ(error, "");
  EXPECT_EQ(decoded, noise);
  // Cut inside the first frame: the truncation is reported even though bytes
  // came out before the cut.
  Bytes cut(payload.begin(), payload.begin() + 600000);
  auto [partial, cut_error] = decode(cut, PayloadEngine::Blocks);
  EXPECT_EQ(cut_error, "archive is truncated");
  EXPECT_GT(partial.size(), 0u);
}

TEST(BlockStream, TwoZstdFramesInOneBlockAndDataAfterAnLzmaEnd) {
  const Bytes a = mixed_data(1000, 6), b = mixed_data(2000, 7);
  MemoryWriter frames;
  // Both compressors append to the same buffer, which then goes into a single block frame. The
  // decoder must carry on after the first Zstandard frame ends to produce all 3,000 bytes.
  for (const Bytes* part : {&a, &b}) {
    auto c = ZstdCompressor::create(3);
    ASSERT_TRUE(c);
    ASSERT_TRUE((*c)->write(*part, frames));
    ASSERT_TRUE((*c)->finish(frames));
  }
  Bytes payload = Bytes{1} + u32(static_cast<std::uint32_t>(frames.bytes.size())) + frames.bytes + u32(0) + Bytes{0};
  auto [decoded, error] = decode(payload, PayloadEngine::Blocks);
  EXPECT_EQ(error, "");
  EXPECT_EQ(decoded, a + b);

  MemoryWriter raw;
  auto l = Lzma2Compressor::create(1 << 20, 3, 0, 2);
  ASSERT_TRUE(l);
  ASSERT_TRUE((*l)->write(a, raw));
  ASSERT_TRUE((*l)->finish(raw));
  // The two extra bytes lie inside the frame, and its length counts them, so the framing is valid.
  // LZMA2 marks its own end, which leaves them over when the coder is complete and makes
  // finish_block_frames refuse the block.
  Bytes coded = raw.bytes + Bytes{'X', 'Y'};
  Bytes trailing = lzma_header(1 << 20, 3, 0, 2) + u32(static_cast<std::uint32_t>(coded.size())) + coded + u32(0) + Bytes{0};
  auto [before, trailing_error] = decode(trailing, PayloadEngine::Blocks);
  EXPECT_EQ(trailing_error, "unexpected data after the end of a compressed block");
  EXPECT_EQ(before, a);  // the extra bytes never reach the record reader
}

// Engine 1 has no block headers, frame lengths or end byte: the compressor output is the payload,
// and the end of the source ends it.
TEST(ZstdStream, ConcatenatedFramesAndACutFrame) {
  MemoryWriter out;
  const Bytes a = mixed_data(50000, 8);
  for (int i = 0; i < 2; ++i) {
    auto c = ZstdCompressor::create(1);
    ASSERT_TRUE((*c)->write(a, out));
    ASSERT_TRUE((*c)->finish(out));
  }
  auto [both, error] = decode(out.bytes, PayloadEngine::ZstdStream);
  EXPECT_EQ(error, "");
  EXPECT_EQ(both, a + a);
  // Ends the source inside the second Zstandard frame, which must be an error and not a normal end
  // of the payload.
  Bytes cut(out.bytes.begin(), out.bytes.end() - 3);
  EXPECT_EQ(decode(cut, PayloadEngine::ZstdStream).second, "incomplete frame");
  Bytes flipped = out.bytes;
  flipped[flipped.size() - 2] ^= 0x40;  // inside the content checksum
  // Only some error is required here; its text is not compared.
  EXPECT_FALSE(decode(flipped, PayloadEngine::ZstdStream).second.empty());
}

// Returns what the command wrote to standard output. A failed start or a non-zero status adds text
// to the result, so a comparison with the expected data fails even if the program had written all
// of it.
std::string run(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  int status = ::pclose(pipe);
  if (status != 0) output += fmt::format("[exit {}]", status);
  return output;
}

TEST(IndependentDecoders, ZstdProgramReadsOurStream) {
  testing::TempDir dir;
  const Bytes data = mixed_data(1000000, 9);
  MemoryWriter out;
  auto c = ZstdCompressor::create(15);
  // Compresses with two workers, so the outside program also checks that multi-threaded output is
  // an ordinary Zstandard stream.
  ASSERT_TRUE((*c)->set_workers(2));
  ASSERT_TRUE((*c)->write(data, out));
  ASSERT_TRUE((*c)->finish(out));
  testing::write_file(dir / "p.zst", out.bytes);
  // --long=27 lets the program accept windows of up to 2^27 bytes, 128 MiB.
  std::string decoded = run(fmt::format("zstd -q -d -c --long=27 '{}'", dir / "p.zst"));
  EXPECT_EQ(decoded, std::string(data.begin(), data.end()));
}

TEST(IndependentDecoders, XzProgramReadsADeframedLzma2Block) {
  testing::TempDir dir;
  const Bytes data = mixed_data(400000, 10);
  struct Setting { std::uint32_t dict; std::uint8_t lc, lp, pb; };
  // The last two settings use the full lc + lp sum of 4, once through lc and once through lp. The
  // 65,536-byte dictionary is smaller than the 400,000 bytes of data, so the window has to slide.
  for (const Setting& s : {Setting{1 << 20, 3, 0, 2}, Setting{4 << 20, 4, 0, 0}, Setting{65536, 0, 4, 4}}) {
    Bytes payload = encode_blocks({{lzma2_codec(s.dict, s.lc, s.lp, s.pb), data}});
    // Deframe: drop the 8-byte header, then concatenate the frames.
    Bytes raw;
    std::size_t pos = 8;
    // pos steps over each length before it is tested, so neither the lengths nor the terminator
    // end up in raw.
    for (;;) {
      std::uint32_t n = get_le<std::uint32_t>(std::span(payload).subspan(pos));
      pos += 4;
      if (n == 0) break;
      raw.insert(raw.end(), payload.begin() + static_cast<std::ptrdiff_t>(pos),
                 payload.begin() + static_cast<std::ptrdiff_t>(pos + n));
      pos += n;
    }
    testing::write_file(dir / "b.lzma2", raw);
    // Raw LZMA2 does not record its dictionary size, so the program must be given the same
    // parameters that the block header held.
    std::string decoded = run(fmt::format("xz -q -d -c --format=raw --lzma2=dict={},lc={},lp={},pb={} '{}'", s.dict,
                                          s.lc, s.lp, s.pb, dir / "b.lzma2"));
    EXPECT_EQ(decoded, std::string(data.begin(), data.end())) << s.dict;
  }
}

TEST(BlockEncoder, WritesNeedABlock) {
  MemoryWriter out;
  BlockEncoder encoder(out);
  std::uint8_t x = 1;
  // No start_block came before this, so there is no coder to take the byte and the write must
  // fail.
  auto put = encoder.write_all({&x, 1});
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().message(), "no block started");
  // Fixes the seven-byte PPMd layout: type 3, order 6, the memory size as u32 and a reserved zero.
  EXPECT_EQ(write_block_header(ppmd_codec(6, 1 << 24)), (Bytes{3, 6} + u32(1 << 24) + Bytes{0}));
  // kEndBlockCodec is written as an ordinary LZMA2 header with a 1 MiB dictionary, not as the 0x00
  // byte that ends the stream.
  EXPECT_EQ(write_block_header(kEndBlockCodec), lzma_header(1 << 20, 3, 0, 2));
}

}  // namespace
}  // namespace quobra
