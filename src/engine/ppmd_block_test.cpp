// PPMd blocks in the engine-2 block stream: framing, fresh models per block,
// and what a reader reports for bad headers and damaged or cut data.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/block_reader.h"
#include "engine/block_writer.h"
#include "engine/ppmd_test_support.h"
#include "engine/ppmd_writer.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {

using ppmd_testing::Bytes;



Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Bytes u32(std::uint32_t v) {
  Bytes b;
  put_le(b, v);
  return b;
}
// Spelled out by hand instead of calling write_block_header, so a changed layout fails the
// comparisons. Order 6 with 1 MiB gives 3, 6, 0, 0, 16, 0, 0.
Bytes ppmd_header(std::uint8_t order, std::uint32_t memory) { return Bytes{3, order} + u32(memory) + Bytes{0}; }
// One block of the given coder output in frames of at most 262,144 bytes.
Bytes framed(const Bytes& coded) {
  Bytes out;
  // 300,000 coded bytes become frames of 262,144 and 37,856. Empty input skips the loop and leaves
  // just the 0 length.
  for (std::size_t pos = 0; pos < coded.size(); pos += 262144) {
    std::size_t n = std::min<std::size_t>(262144, coded.size() - pos);
    out = out + u32(static_cast<std::uint32_t>(n));
    out.insert(out.end(), coded.begin() + static_cast<std::ptrdiff_t>(pos),
               coded.begin() + static_cast<std::ptrdiff_t>(pos + n));
  }
  return out + u32(0);
}

// Outcome of one decode. An empty error means the stream ended normally, and kind has a meaning
// only when error is set.
struct Decoded {
  Bytes bytes;
  std::string error;
  IoErrorKind kind = IoErrorKind::Other;
  CodecSpec codec = kNoBlockCodec;
};

// Reads until the reader returns 0 or fails, and keeps the bytes delivered before a failure, which
// the damage cases rely on. The chunk size limits how much one read can return.
Decoded decode(Bytes payload, std::size_t chunk_size = 65536) {
  Decoded d;
  auto reader = BlockReader::create(std::make_unique<SpanReader>(payload), PayloadEngine::Blocks);
  if (!reader) return {{}, reader.error().message(), reader.error().kind()};
  Bytes chunk(chunk_size);
  for (;;) {
    auto got = (*reader)->read(chunk);
    // Taken before the error check, so a failing read also records which codec the reader was in.
    d.codec = (*reader)->current_codec();
    if (!got) {
      d.error = got.error().message();
      d.kind = got.error().kind();
      return d;
    }
    if (*got == 0) return d;
    d.bytes.insert(d.bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

Bytes text_sample(std::size_t size) { return ppmd_testing::samples(size)[2].data; }

TEST(PpmdBlocks, RoundTripBesideOtherCoders) {
  const Bytes text = text_sample(600000), small = text_sample(700);
  // Random bytes hardly compress, so this block's output needs more than one 262,144-byte frame.
  // The fixed seed gives the same bytes on every run.
  Bytes noise(300000);
  std::mt19937 rng(3);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  VectorWriter out;
  BlockEncoder encoder(out);
  ASSERT_TRUE(encoder.start_block(ppmd_codec(8, 16 << 20)));
  // Within a block the model carries over from one write to the next.
  ASSERT_TRUE(encoder.write_all(std::span(text).first(1000)));
  ASSERT_TRUE(encoder.write_all(std::span(text).subspan(1000)));
  // Also ends the PPMd block: its end mark, last frame and 0 length go out before the Zstandard
  // header.
  ASSERT_TRUE(encoder.start_block(zstd_codec(3)));
  ASSERT_TRUE(encoder.write_all(small));
  ASSERT_TRUE(encoder.start_block(ppmd_codec(2, 65536)));
  ASSERT_TRUE(encoder.write_all(noise));
  ASSERT_TRUE(encoder.finish_block_stream());

  // The first block is the reference coder's stream, framed.
  Bytes first = ppmd_header(8, 16 << 20) + framed(ppmd_testing::ppmd_encode(8, 16 << 20, text));
  // Guards the comparison below, which reads first.size() bytes from out without a bound of its
  // own. The text was written in two pieces, yet must match the reference coded in one.
  ASSERT_GT(out.bytes.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), out.bytes.begin()));

  Decoded d = decode(out.bytes, 1);  // one byte at a time crosses every boundary
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.bytes, text + small + noise);
  d = decode(out.bytes);
  EXPECT_EQ(d.bytes, text + small + noise);
}

TEST(PpmdBlocks, EveryBlockStartsAFreshModel) {
  const Bytes text = text_sample(50000);
  VectorWriter out;
  BlockEncoder encoder(out);
  // Both rounds code the same text. A model kept from the first round would code the second
  // differently and break the comparison with two identical blocks. The second start_block closes
  // the first block.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(encoder.start_block(ppmd_codec(6, 1 << 20)));
    ASSERT_TRUE(encoder.write_all(text));
  }
  ASSERT_TRUE(encoder.finish_block_stream());
  Bytes one = ppmd_header(6, 1 << 20) + framed(ppmd_testing::ppmd_encode(6, 1 << 20, text));
  EXPECT_EQ(out.bytes, one + one + Bytes{0});
  Decoded d = decode(out.bytes);
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.bytes, text + text);
  // The last block's codec is still reported after the end of the stream. The method is 2 here
  // although the header's tag byte is 3.
  EXPECT_EQ(d.codec, ppmd_codec(6, 1 << 20));
}

TEST(PpmdBlocks, WriterRefusesWrongParameters) {
  // Each spec is just outside one limit: order 1 is below 2, order 17 above 16, and 2,063 bytes is
  // one less than the 2,064 accepted further down.
  for (CodecSpec spec : {ppmd_codec(1, 1 << 20), ppmd_codec(17, 1 << 20), ppmd_codec(6, 2063)}) {
    VectorWriter out;
    BlockEncoder encoder(out);
    auto started = encoder.start_block(spec);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message(), "Wrong PPMd parameter");
  }
  VectorWriter out;
  BlockEncoder encoder(out);
  EXPECT_TRUE(encoder.start_block(ppmd_codec(16, 2064)));
  // OR with 0x7F turns the method byte 2 into 0x7F and leaves order and memory alone. The block
  // before it is ended without having received any data, which the writer accepts.
  EXPECT_TRUE(encoder.start_block(ppmd_codec(2, 2064) | 0x7F));  // any method byte but 0 and 1 is PPMd
  EXPECT_TRUE(encoder.finish_block_stream());
}

TEST(PpmdBlocks, ReaderChecksAndDamage) {
  const Bytes text = text_sample(40000);
  const Bytes coded = ppmd_testing::ppmd_encode(6, 1 << 20, text);
  const Bytes header = ppmd_header(6, 1 << 20);
  const std::string all(text.begin(), text.end());

  // The same text coded without the closing escape. The reader is expected to accept it and
  // deliver the whole text.
  Bytes no_end_mark;
  {
    auto c = PpmdCompressor::create(6, 1 << 20);
    struct Sink : ByteWriter {
      IoResult<void> write_all(std::span<const std::uint8_t> d) override {
        bytes.insert(bytes.end(), d.begin(), d.end());
        return {};
      }
      Bytes bytes;
    } sink;
    ASSERT_TRUE((*c)->write(text, sink));
    ASSERT_TRUE((*c)->finish_without_end_mark(sink));
    no_end_mark = sink.bytes;
  }
  Bytes wrong_flush = coded;
  // The last byte belongs to the range coder's final flush. Changing it leaves every text byte
  // decodable, so the error is due only after the full text.
  wrong_flush.back() ^= 0x01;
  Bytes cut_frame = header + u32(static_cast<std::uint32_t>(coded.size())) + coded;
  // Cuts from the tail, so header and frame length stay whole. With 10,000 coded bytes, the length
  // would still say 10,000 while 5,000 follow.
  cut_frame.resize(cut_frame.size() - coded.size() / 2);

  struct Case {
    const char* what;
    Bytes payload;
    std::string prefix;  // what the decoded bytes start with
    std::string error;
    IoErrorKind kind;
  };
  // Where the payload ends decides the error. Inside the four start bytes it is InvalidData with
  // an "Io error: " prefix; later in a frame it is a plain UnexpectedEof. An empty block fails
  // too, having no start bytes to read.
  const Case cases[] = {
      {"memory 65,536 and 1 GiB are fine", ppmd_header(2, 65536) + framed(ppmd_testing::ppmd_encode(2, 65536, text)) +
                                               ppmd_header(16, 1 << 30) + framed(ppmd_testing::ppmd_encode(16, 1 << 30, text)) +
                                               Bytes{0},
       all + all, "", IoErrorKind::Other},
      {"empty block", header + u32(0) + Bytes{0}, "", "Io error: failed to fill whole buffer", IoErrorKind::InvalidData},
      {"start bytes cut by the payload", header + u32(8) + Bytes{1, 2}, "", "Io error: archive is truncated",
       IoErrorKind::InvalidData},
      {"start code FFFFFFFF", header + framed({0xFF, 0xFF, 0xFF, 0xFF, 0}) + Bytes{0}, "",
       "Could not initialize the range decoder", IoErrorKind::InvalidData},
      {"wrong final code", header + framed(wrong_flush) + Bytes{0}, all, "Error during PPMd decoding",
       IoErrorKind::InvalidData},
      {"no end mark", header + framed(no_end_mark) + Bytes{0}, all, "", IoErrorKind::Other},
      {"bytes after the end mark", header + framed(coded + Bytes{7, 7}) + Bytes{0}, all,
       "unexpected data after the end of a compressed block", IoErrorKind::InvalidData},
      {"payload ends inside a frame", cut_frame, "", "archive is truncated", IoErrorKind::UnexpectedEof},
  };
  for (const Case& c : cases) {
    Decoded d = decode(c.payload);
    EXPECT_EQ(d.error, c.error) << c.what;
    // Cases that expect success carry Other as a filler, so their kind is not compared.
    if (!c.error.empty()) {
      EXPECT_EQ(d.kind, c.kind) << c.what;
    }
    // Has to stop the test here, since the next check builds a string from that many decoded
    // bytes. An empty prefix passes whatever was decoded.
    ASSERT_GE(d.bytes.size(), c.prefix.size()) << c.what;
    EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.begin() + static_cast<std::ptrdiff_t>(c.prefix.size())), c.prefix)
        << c.what;
  }
  // The cut frame still delivered what it held before the truncation was reported.
  EXPECT_GT(decode(cut_frame).bytes.size(), 1000u);
}

}  // namespace
}  // namespace quobra
