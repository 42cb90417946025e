/*
 * Exercises the frame layer alone and then whole media entries, in memory. Small WAV and BMP files
 * are generated, encoded into frames and decoded again, and the result is compared with the file
 * byte for byte and by CRC-32. The failure tests take a good entry, change one thing in its
 * header, content or framing, and expect a particular error kind and message. Further tests make
 * the source or the output fail part of the way through. Offsets such as 44 and 12 follow from the
 * layout that test_wav builds, so changing that generator means changing them too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "media/media_test_support.h"
#include "nac/nac_writer.h"
#include "util/crc32.h"
#include "util/le_bytes.h"

namespace quobra {
namespace {

using namespace quobra::testing_support;

// Appends the low n bytes of v, least significant first. Negative samples cast to unsigned
// therefore come out as two's complement of the wanted width.
void le(Bytes& b, std::uint64_t v, int n) { for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }

// Splits a frame stream into its frame lengths (the terminator as 0).
std::vector<std::uint32_t> frame_lengths(const Bytes& stream) {
  std::vector<std::uint32_t> out;
  std::size_t at = 0;
  while (at + 4 <= stream.size()) {
    const std::uint32_t n = get_le<std::uint32_t>(stream, at);
    out.push_back(n);
    // Steps over the 4-byte length and the frame's bytes. With the terminator n is 0, so the
    // position ends just behind it and the size check below also proves that nothing follows.
    at += 4 + n;
    if (n == 0) break;
  }
  EXPECT_EQ(at, stream.size());
  return out;
}

// Builds the framing by hand instead of through FilterFrameWriter, so tests can choose frame
// borders and content freely. An empty element would be written as length 0 and read as the
// terminator.
Bytes frame_stream(std::initializer_list<Bytes> frames) {
  Bytes out;
  for (const auto& f : frames) {
    le(out, f.size(), 4);
    out.insert(out.end(), f.begin(), f.end());
  }
  le(out, 0, 4);
  return out;
}

// Each case lists the sizes of successive writes and the frame lengths they must give. In the
// first, 65,535 bytes stay buffered until one more byte fills the frame to 65,536, and finishing
// then adds only the terminator. In the fifth, the 10 buffered bytes join the 300,000 of the next
// write as one frame of 300,010, and the last 5 go out when the writer is finished.
TEST(FilterFrames, WriterEmitsAtTheThreshold) {
  struct Case { std::vector<std::size_t> writes; std::vector<std::uint32_t> frames; };
  const Case cases[] = {
      {{65535, 1}, {65536, 0}},                 // exactly 65,536: no empty last frame
      {{100, 200}, {300, 0}},                   // a short entry is one frame
      {{}, {0}},                                // nothing but the terminator
      {{70000}, {70000, 0}},                    // one large write is one frame
      {{10, 300000, 5}, {300010, 5, 0}},        // buffered bytes go out with the large write
      {{65536, 65536, 1}, {65536, 65536, 1, 0}},
  };
  for (const auto& c : cases) {
    VectorWriter sink;
    FilterFrameWriter writer(sink);
    Bytes all;
    for (std::size_t n : c.writes) {
      Bytes piece(n);
      // all.size() does not change until the piece is complete, so the byte pattern runs on across
      // writes and a swapped or lost piece would show up in the comparison below.
      for (std::size_t i = 0; i < n; ++i) piece[i] = static_cast<std::uint8_t>(all.size() + i);
      all.insert(all.end(), piece.begin(), piece.end());
      ASSERT_TRUE(write_filter_frames(writer, piece).has_value());
    }
    ASSERT_TRUE(finish_filter_frames(writer).has_value());
    EXPECT_EQ(frame_lengths(sink.bytes), c.frames);
    // The same writes handed over as pieces of one write, cut anywhere,
    // make the frames of that one write.
    for (std::size_t cut : {std::size_t{1}, std::size_t{4097}, std::size_t{70000}}) {
      VectorWriter whole_sink, pieces_sink;
      FilterFrameWriter whole(whole_sink), pieces(pieces_sink);
      std::vector<std::span<const std::uint8_t>> parts;
      for (std::size_t at = 0; at < all.size(); at += cut) parts.push_back(std::span(all).subspan(at, std::min(cut, all.size() - at)));
      // An empty last part must change nothing. For the case without writes it is the only part.
      parts.push_back({});
      ASSERT_TRUE(whole.write(all).has_value());
      ASSERT_TRUE(pieces.write_gathered(parts).has_value());
      ASSERT_TRUE(whole.finish().has_value());
      ASSERT_TRUE(pieces.finish().has_value());
      EXPECT_EQ(pieces_sink.bytes, whole_sink.bytes) << cut;
    }
    // Reading the frames back gives the bytes written, and the reader then stands at the end.
    VectorReader blocks(sink.bytes, 777);
    FilterFrameReader reader(blocks);
    Bytes back(all.size());
    ASSERT_TRUE(read_filter_frames(reader, back).has_value());
    EXPECT_EQ(back, all);
    // Nothing was left unread, but the skip is still needed to consume the terminator before
    // ended() is checked.
    EXPECT_EQ(*skip_filter_frames(reader), 0u);
    EXPECT_TRUE(reader.ended());
  }
}

TEST(FilterFrames, WriterReportsSinkErrors) {
  VectorWriter sink;
  sink.fail_beyond(10);
  FilterFrameWriter writer(sink);
  // 70,000 bytes are above the threshold, so the frame goes to the sink within this write and the
  // error shows here, not at finish().
  auto r = writer.write(Bytes(70000, 1));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().os_errno(), ENOSPC);
}

TEST(FilterFrames, ReaderEnds) {
  // 17 bytes in all: length 4 + 3 bytes, length 4 + 2 bytes, and the 4-byte terminator. The second
  // frame's length starts at offset 7 and its bytes at offset 11.
  const Bytes two = frame_stream({{1, 2, 3}, {4, 5}});
  struct Case { const char* what; Bytes stream; std::size_t want; IoErrorKind kind; const char* message; };
  Bytes cut = two;
  // Keeps one of the second frame's two bytes.
  cut.resize(12);  // inside the second frame's bytes
  Bytes cut_length = two;
  // Keeps two of the four length bytes.
  cut_length.resize(9);  // inside the second frame's length
  // The first case asks for 6 bytes where the frames hold 5. The other two ask for exactly 5, so
  // they can fail only because of the cut.
  const Case cases[] = {
      {"terminator too early", two, 6, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
      {"block stream ends inside a frame", cut, 5, IoErrorKind::UnexpectedEof, "media stream is truncated"},
      {"block stream ends inside a length", cut_length, 5, IoErrorKind::UnexpectedEof, "failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    VectorReader blocks(c.stream, 2);
    FilterFrameReader reader(blocks);
    Bytes out(c.want);
    auto r = read_filter_frames(reader, out);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().kind(), c.kind) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what;
  }
  VectorReader blocks(two, 2);
  FilterFrameReader reader(blocks);
  Bytes one(1);
  ASSERT_TRUE(read_filter_frames(reader, one).has_value());
  // Counts payload bytes only: two left in the first frame and two in the second. The position
  // check then shows that the terminator was consumed as well.
  EXPECT_EQ(*skip_filter_frames(reader), 4u);
  EXPECT_EQ(blocks.position(), two.size());
}

// A small WAV with a head chunk before the data and a tail chunk after it.
Bytes test_wav(std::uint32_t frames, unsigned channels, unsigned bits, std::uint32_t seed = 1) {
  // A fixed seed makes the same arguments give the same file on every run.
  std::mt19937 rng(seed);
  // The RIFF size stays 0. The head is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data
  // chunk header, so the samples start at offset 44.
  Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
  le(b, 1, 2);
  le(b, channels, 2);
  le(b, 48000, 4);
  le(b, 48000 * channels * bits / 8, 4);
  le(b, channels * bits / 8, 2);
  le(b, bits, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  le(b, std::uint64_t{frames} * channels * bits / 8, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      const double amp = std::ldexp(0.4, static_cast<int>(bits) - 1);
      // A sine at 40 percent of full scale, with a frequency that differs by channel, plus noise
      // from -2 to 2. For 16 bits the amplitude is about 13,107, so the noise cannot push a sample
      // out of range.
      auto v = static_cast<std::int64_t>(amp * std::sin(i * 0.01 * (c + 1))) + static_cast<std::int64_t>(rng() % 5) - 2;
      // 8-bit WAV samples are unsigned with their middle at 128, so the values run from 75 to 181.
      if (bits == 8) v += 128;
      le(b, static_cast<std::uint64_t>(v), static_cast<int>(bits / 8));
    }
  }
  // The chunk holds 3 bytes and one pad byte, which makes the tail 8 + 4 = 12 bytes long.
  b.insert(b.end(), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
  return b;
}

Bytes test_bmp(std::int32_t w, std::int32_t h, unsigned bits) {
  // Rows are padded to a multiple of 4 bytes. For 61 pixels of 24 bits, (1464 + 31) / 32 = 46,
  // times 4 gives 184 bytes: 183 of pixels and one of padding.
  const std::uint32_t stride = ((static_cast<std::uint32_t>(w) * bits + 31) / 32) * 4;
  // A negative height marks a top-down image; the number of rows is its absolute value.
  const std::uint32_t rows = static_cast<std::uint32_t>(h < 0 ? -h : h);
  Bytes b{'B', 'M'};
  le(b, 0, 8);
  le(b, 54, 4);
  le(b, 40, 4);
  le(b, static_cast<std::uint32_t>(w), 4);
  le(b, static_cast<std::uint32_t>(h), 4);
  le(b, 1, 2);
  le(b, bits, 2);
  le(b, 0, 4);
  // Zero-fills the remaining header fields up to offset 54, where the pixels start. No palette is
  // written, not even for 8 bits.
  b.resize(54, 0);
  for (std::uint32_t y = 0; y < rows; ++y) {
    // Padding bytes get pattern values too, so the round trip also proves that they are kept and
    // not reset to zero.
    for (std::uint32_t x = 0; x < stride; ++x) b.push_back(static_cast<std::uint8_t>(x * 3 + y * 5 + (x * y) % 7));
  }
  b.insert(b.end(), {'t', 'a', 'i', 'l'});
  return b;
}

TEST(MediaStream, RoundTripsEveryMethod) {
  struct Case { const char* what; Bytes file; FilterMethod method; };
  // The sizes are chosen for their edges: 4,097 frames leave a last NAC block of a single frame,
  // the BMP widths 61 and 97 give rows with padding, and the height -70 gives a top-down image.
  const Case cases[] = {
      {"NAC stereo 16", test_wav(9000, 2, 16), kMethodNac},
      {"NAC 4,097 frames", test_wav(4097, 1, 16), kMethodNac},
      {"NAC 8-bit unsigned", test_wav(9000, 1, 8), kMethodNac},
      {"NAC 24-bit 3 channels", test_wav(5000, 3, 24), kMethodNac},
      {"NAC 32-bit stereo", test_wav(5000, 2, 32), kMethodNac},
      {"Shuffle", test_wav(40000, 2, 16), kMethodShuffle},
      {"Shuf+Delta over two blocks", test_wav(40000, 2, 24), kMethodShufDelta},
      {"Shuf+Delta 8-bit", test_wav(9000, 1, 8), kMethodShufDelta},
      {"MED 24-bit", test_bmp(61, 47, 24), kMethodMed},
      {"MED 32-bit top-down", test_bmp(33, -70, 32), kMethodMed},
      {"MED 8-bit", test_bmp(97, 90, 8), kMethodMed},
  };
  for (const auto& c : cases) {
    auto entry = encode_entry(c.file, c.method);
    ASSERT_TRUE(entry.has_value()) << c.what << ": " << entry.error().message();
    // The encoder's CRC-32 is that of the original file and not of the coded stream, which is why
    // the decoder's value can be compared with it below.
    EXPECT_EQ(entry->crc, crc32_of(c.file)) << c.what;
    auto back = decode_entry(entry->header, entry->frames, c.file.size());
    ASSERT_TRUE(back.has_value()) << c.what << ": " << back.error().message;
    EXPECT_EQ(back->bytes, c.file) << c.what;
    EXPECT_EQ(back->crc, entry->crc) << c.what;
  }
}

TEST(MediaStream, NacBlocksCarryTheirLengths) {
  const Bytes file = test_wav(4097, 1, 16);
  auto entry = encode_entry(file, kMethodNac);
  ASSERT_TRUE(entry.has_value());
  // One frame: 44 head bytes, two length-prefixed blocks, 12 tail bytes.
  const Bytes& s = entry->frames;
  // Skips the length of the enclosing frame and the 44 head bytes, to land on the first block's
  // own length.
  std::size_t at = 4 + 44;
  // Two of the four length bytes are enough: a block of 4,096 mono frames is at most 24,576 bytes,
  // which fits in 16 bits.
  const std::uint32_t first = s[at] | (s[at + 1] << 8);
  at += 4 + first;
  const std::uint32_t second = s[at] | (s[at + 1] << 8);
  at += 4 + second;
  EXPECT_GT(first, 100u);
  EXPECT_LE(second, 8u) << "the one-frame block";
  // What remains after the second block is the 12-byte tail and the 4-byte terminator.
  EXPECT_EQ(at + 12 + 4, s.size());
}

// Re-frames a stream's content: lets a test edit the filtered bytes directly.
Bytes content_of(const Bytes& stream) {
  VectorReader blocks(stream);
  FilterFrameReader reader(blocks);
  Bytes out(4096);
  Bytes all;
  for (;;) {
    auto n = reader.read(out);
    // A read error ends the loop just as the end of the stream does, so the result is whatever
    // could be read up to there.
    if (!n || *n == 0) break;
    all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  return all;
}

TEST(MediaStream, RefusesDamagedEntries) {
  const Bytes file = test_wav(4096, 1, 16);  // one NAC block of 4,096 frames at offset 44
  auto entry = encode_entry(file, kMethodNac);
  ASSERT_TRUE(entry.has_value());
  const Bytes content = content_of(entry->frames);
  const std::size_t length_at = 44;
  // Rebuilds the stream with the audio block cut or padded to `length` and its prefix set to
  // match. The tail still follows directly, so the decoder stays in step and the length alone
  // decides the outcome.
  auto with_length = [&](std::uint32_t length) {
    Bytes c(content.begin(), content.begin() + length_at);
    le(c, length, 4);
    const std::uint32_t old = content[length_at] | (content[length_at + 1] << 8);
    Bytes block(content.begin() + length_at + 4, content.begin() + length_at + 4 + old);
    block.resize(length, 0xEE);  // trailing bytes after the last subframe are ignored
    c.insert(c.end(), block.begin(), block.end());
    c.insert(c.end(), content.begin() + length_at + 4 + old, content.end());
    return frame_stream({c});
  };
  // The same formula as max_nac_block_length for 4,096 mono frames, 24,576 bytes, written out so
  // that a change to the function is noticed here.
  const std::uint32_t bound = 4096 * 1 * 5 + 4096;
  ASSERT_TRUE(decode_entry(entry->header, with_length(bound), file.size()).has_value()) << "the bound itself is accepted";

  Bytes wasted = content;
  wasted[length_at + 4] = 0x7F;  // Verbatim with 31 wasted bits
  Bytes extra = content;
  // The entry still decodes in full; the one byte left over is found by the closing checks.
  extra.push_back(0);
  FilterHeader unknown_method = entry->header;
  unknown_method.method = 4;
  FilterHeader bad_params = entry->header;
  bad_params.params[16] = 9;
  Bytes cut = entry->frames;
  // More than the 12 tail bytes and the 4-byte terminator, so the stream ends inside the audio
  // block.
  cut.resize(cut.size() - 100);

  struct Case { const char* what; FilterHeader header; Bytes stream; CommandErrorKind kind; std::string message; };
  // Errors met while decoding carry the "Reading media data" prefix, while the extra data message
  // comes from the closing checks and names the entry instead. In the case of the early terminator
  // the audio is complete and the copy of the tail runs 3 bytes short.
  const Case cases[] = {
      {"block length 0", entry->header, with_length(0), CommandErrorKind::Damaged, "Reading media data: corrupt audio block length"},
      {"block length above the bound", entry->header, with_length(bound + 1), CommandErrorKind::Damaged,
       "Reading media data: corrupt audio block length"},
      {"decoder error", entry->header, frame_stream({wasted}), CommandErrorKind::Damaged,
       "Reading media data: corrupt audio block (wasted bits)"},
      {"extra data", entry->header, frame_stream({extra}), CommandErrorKind::Damaged, "Archive is damaged (extra data after 'e.wav')."},
      {"unknown audio method", unknown_method, entry->frames, CommandErrorKind::Damaged, "Reading media data: unknown audio method"},
      {"bad parameters", bad_params, entry->frames, CommandErrorKind::Damaged, "Reading media data: invalid audio parameters"},
      {"stream cut short", entry->header, cut, CommandErrorKind::Damaged,
       "Reading media data: unexpected end of archive (file truncated?)"},
      {"terminator too early", entry->header, frame_stream({Bytes(content.begin(), content.end() - 3)}), CommandErrorKind::Damaged,
       "Reading media data: unexpected end of archive (file truncated?)"},
      {"kind 9", {9, 1, {}}, entry->frames, CommandErrorKind::Damaged,
       "Reading media data: unknown media filter (archive made by a newer quobra?)"},
  };
  for (const auto& c : cases) {
    auto r = decode_entry(c.header, c.stream, file.size());
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().kind, c.kind) << c.what;
    EXPECT_EQ(r.error().message, c.message) << c.what;
  }
}

TEST(MediaStream, UnknownMethodIsRefusedAfterTheHead) {
  const Bytes file = test_wav(4096, 1, 16);
  auto entry = encode_entry(file, kMethodNac);
  ASSERT_TRUE(entry.has_value());
  entry->header.method = 7;
  VectorReader blocks(entry->frames);
  FilterFrameReader frames(blocks);
  VectorWriter sink;
  EntryOutputWriter out(&sink);
  ASSERT_FALSE(decode_media_entry(frames, entry->header, file.size(), "e.wav", out).has_value());
  // The head is copied before the method is looked at, so its 44 bytes are already in the sink
  // when the entry is refused.
  EXPECT_EQ(sink.bytes, Bytes(file.begin(), file.begin() + 44));

  // With no frames at all, any method byte decodes: head and tail only.
  Bytes no_frames(file.begin(), file.begin() + 44);
  // Clears the length of the data chunk: 4,096 frames of 2 bytes are 8,192, or 0x2000, whose
  // nonzero byte is at offset 41.
  no_frames[40] = no_frames[41] = 0;
  MediaProbe probe;
  probe.status = MediaStatus::Audio;
  probe.data_offset = 44;
  probe.channels = 1;
  probe.bits_per_sample = 16;
  no_frames.insert(no_frames.end(), {1, 2, 3});
  // Method 9 would be refused if there were audio to decode. The 47 bytes pass through as 44 of
  // head and 3 of tail.
  auto r = decode_entry({1, 9, encode_media_params(probe)}, frame_stream({no_frames}), no_frames.size());
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->bytes, no_frames);
}

TEST(MediaStream, OutputWriteFailuresAreReportedAsMediaReadErrors) {
  const Bytes file = test_bmp(61, 47, 24);
  auto entry = encode_entry(file, kMethodMed);
  ASSERT_TRUE(entry.has_value());
  VectorReader blocks(entry->frames);
  FilterFrameReader frames(blocks);
  VectorWriter sink;
  // The 54 head bytes fit under this limit and the 184 * 47 = 8,648 pixel bytes do not, so the
  // failure comes after decoding has worked.
  sink.fail_beyond(100);
  EntryOutputWriter out(&sink);
  auto r = decode_media_entry(frames, entry->header, file.size(), "p.bmp", out);
  ASSERT_FALSE(r.has_value());
  // A full output says nothing about the archive, so the kind is Fatal and not Damaged, although
  // the message has the same prefix as a decoding error.
  EXPECT_EQ(r.error().kind, CommandErrorKind::Fatal);
  EXPECT_TRUE(r.error().message.starts_with("Reading media data: ")) << r.error().message;
}

// A source that delivers only its first `limit` bytes: a file that shrank.
class ShrunkSource final : public ByteReader {
 public:
  ShrunkSource(const Bytes& bytes, std::size_t limit) : inner_(std::span(bytes).first(limit)) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override { return inner_.read(out); }

 private:
  VectorReader inner_;
};

TEST(MediaStream, SourceThatShrinksFailsAsDamaged) {
  const Bytes file = test_wav(9000, 2, 16);
  MemorySourceFile probe_source(file);
  const MediaProbe probe = probe_media_file(probe_source, file.size());
  for (FilterMethod method : {kMethodNac, kMethodShufDelta}) {
    // The file has 44 + 36,000 + 12 = 36,056 bytes, so a source ending at 20,000 runs out within
    // the samples under both methods.
    ShrunkSource shrunk(file, 20000);
    MediaSourceReader reader(shrunk, file.size());
    VectorWriter sink;
    FilterFrameWriter frames(sink);
    auto r = encode_media_stream(reader, file.size(), probe, method, 1, frames);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "file became shorter while it was being archived");
    const CommandError e = wrap_media_error("song.wav", r.error());
    EXPECT_EQ(e.kind, CommandErrorKind::Damaged);
    EXPECT_EQ(e.message, "'song.wav': unexpected end of archive (file truncated?)");
  }
  // A reader that expects fewer bytes than the probe promised runs dry first.
  MemorySourceFile source(file);
  // The source has plenty of bytes here and the reader's own count of 100 runs out, which gives
  // the plain end-of-file message and not the one about a file that became shorter.
  MediaSourceReader reader(source, 100);
  Bytes buffer(200);
  auto r = reader.read(buffer);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "failed to fill whole buffer");
  const CommandError self_check = wrap_media_error("f.wav", IoError::other(kNacSelfCheckMessage));
  // A failed self check is not an end-of-file error, so it must not be reported as damage.
  EXPECT_EQ(self_check.kind, CommandErrorKind::Fatal);
  EXPECT_EQ(self_check.message, std::string("'f.wav': ") + kNacSelfCheckMessage);
}

}  // namespace
}  // namespace quobra
