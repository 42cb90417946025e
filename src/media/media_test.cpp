/*
 * Checks the media code end to end on files built in memory: recognising audio and bitmaps,
 * writing and parsing filter parameters, the shuffle and MED transforms, and the trial that picks
 * a method. Small builders assemble WAV, AIFF, BMP and module bytes field by field, and the tests
 * then patch single bytes at fixed offsets, so a change to a builder's layout shifts those offsets
 * too. Most checks are tables of cases whose label is printed on failure. Transforms are compared
 * with hand-worked bytes and then reversed. Random data comes from fixed seeds, so a failure
 * repeats.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/filter_params.h"
#include "media/med_reader.h"
#include "media/med_writer.h"
#include "media/media_probe.h"
#include "media/media_trial.h"
#include "media/nac_self_check.h"
#include "media/shuffle_reader.h"
#include "media/shuffle_writer.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The tag must have at least four characters, because exactly four are copied without looking for
// a terminator. That is why short ids are padded, as in "fmt " with its space.
void put(Bytes& b, const char* tag) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i])); }
// Low byte first: le(b, 0x1234, 2) appends 0x34, 0x12. With n at most 8 the largest shift is 56,
// which is still defined for a 64-bit value.
void le(Bytes& b, std::uint64_t v, int n) { for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }
// High byte first: the loop runs i from n - 1 down to 0, so be(b, 0x1234, 2) appends 0x12, 0x34.
void be(Bytes& b, std::uint64_t v, int n) { for (int i = n; i-- > 0;) b.push_back(static_cast<std::uint8_t>(v >> (8 * i))); }

// A WAV file of chunks given in order; each chunk is (id, body, declared size or -1).
struct Chunk { const char* id; Bytes body; std::int64_t declared = -1; };
// The size in the RIFF header stays 0, yet the tests expect such files to be recognised, so the
// probe cannot depend on that field. The first chunk header starts at byte 12.
Bytes riff(const std::vector<Chunk>& chunks, const char* form = "WAVE") {
  Bytes b;
  put(b, "RIFF");
  le(b, 0, 4);
  put(b, form);
  for (const auto& c : chunks) {
    put(b, c.id);
    // A declared size replaces only the number in the header. The body keeps its real length,
    // which lets a case claim more bytes than the chunk holds.
    le(b, c.declared >= 0 ? static_cast<std::uint64_t>(c.declared) : c.body.size(), 4);
    b.insert(b.end(), c.body.begin(), c.body.end());
    // Chunks start at even offsets, so an odd body gets one pad byte that its size does not count:
    // 7 bytes are stored as 8 but declared as 7.
    if (c.body.size() & 1) b.push_back(0);
  }
  return b;
}
// Returns 16 bytes for a plain format and 40 for tag 0xFFFE, where the real sample format is
// sub_tag at byte 24. An align of -1 derives the bytes per frame, such as 2 channels × 16 bits / 8
// = 4; another value allows a mismatch to be built.
Bytes fmt_body(unsigned tag, unsigned channels, unsigned bits, int align = -1, unsigned sub_tag = 0) {
  Bytes b;
  le(b, tag, 2);
  le(b, channels, 2);
  le(b, 44100, 4);
  le(b, 44100 * channels * bits / 8, 4);
  le(b, align >= 0 ? static_cast<unsigned>(align) : channels * bits / 8, 2);
  le(b, bits, 2);
  if (tag == 0xFFFE) {
    le(b, 22, 2);
    le(b, bits, 2);
    le(b, 0, 4);
    le(b, sub_tag, 2);
    b.resize(40, 0);
  }
  return b;
}
// The payload starts at byte 44: 12 for the RIFF header, 8 + 16 for the fmt chunk and 8 for the
// data chunk's header. The data size is therefore at bytes 40 to 43, which several tests
// overwrite.
Bytes wav(unsigned channels, unsigned bits, std::size_t payload) {
  return riff({{"fmt ", fmt_body(1, channels, bits)}, {"data", Bytes(payload, 0x11)}});
}

// The frame count in COMM and the payload length are separate arguments, so they can disagree.
// Samples start at 12 + 8 + 18 + 16 = 54 for AIFF, and at 60 for AIFC, whose COMM is 6 bytes
// longer.
Bytes aiff(const char* form, unsigned channels, unsigned bits, std::uint32_t frames, std::size_t payload,
           const char* compression = "NONE") {
  Bytes comm;
  be(comm, channels, 2);
  be(comm, frames, 4);
  be(comm, bits, 2);
  comm.resize(18, 0x40);  // the 80-bit rate is not read
  if (std::strcmp(form, "AIFC") == 0) {
    put(comm, compression);
    comm.push_back(0);
    comm.push_back(0);
  }
  Bytes b;
  put(b, "FORM");
  be(b, 0, 4);
  put(b, form);
  put(b, "COMM");
  be(b, comm.size(), 4);
  b.insert(b.end(), comm.begin(), comm.end());
  put(b, "SSND");
  // The chunk size includes the two 4-byte fields that stand between the SSND header and the
  // samples, hence payload + 8.
  be(b, payload + 8, 4);
  be(b, 0, 4);
  be(b, 0, 4);
  b.resize(b.size() + payload, 0x22);
  return b;
}

Bytes bmp(std::int32_t width, std::int32_t height, unsigned bits, unsigned compression = 0, unsigned palette = 0) {
  // Rows are padded to whole 32-bit words. For 61 pixels of 24 bits, (1464 + 31) / 32 = 46 words,
  // so 184 bytes for 183 bytes of pixels.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  // A negative height marks a top-down bitmap. It is widened before being negated, since the
  // lowest 32-bit value has no positive counterpart in 32 bits.
  const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
  Bytes b{'B', 'M'};
  le(b, 0, 4);
  le(b, 0, 4);
  le(b, 54 + palette * 4, 4);
  le(b, 40, 4);
  le(b, static_cast<std::uint32_t>(width), 4);
  le(b, static_cast<std::uint32_t>(height), 4);
  le(b, 1, 2);
  le(b, bits, 2);
  le(b, compression, 4);
  // Fills the rest of the 54 header bytes and a palette of 4 bytes per entry with zeros, so that
  // the pixels begin at the offset written above.
  b.resize(54 + palette * 4, 0);
  for (std::uint64_t i = 0; i < stride * rows; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  return b;
}

// Builds a 1084-byte header, then max_pattern + 1 patterns, then the samples and an optional tail.
// Sample lengths are counted in 16-bit words, so 3000 words give 6000 bytes of sample data.
Bytes module(const char* signature, unsigned max_pattern, std::uint32_t sample_words, std::size_t tail = 0) {
  Bytes b(1084, 0);
  // The total is split over two samples, so a reader has to add the lengths up: 2047 words become
  // 1023 and 1024.
  const std::uint32_t lengths[2] = {sample_words / 2, sample_words - sample_words / 2};
  for (int i = 0; i < 2; ++i) {
    // Lengths are big-endian, and the sample records are 30 bytes apart.
    b[42 + 30 * i] = static_cast<std::uint8_t>(lengths[i] >> 8);
    b[43 + 30 * i] = static_cast<std::uint8_t>(lengths[i]);
  }
  b[952 + 127] = static_cast<std::uint8_t>(max_pattern);  // beyond any song length
  std::memcpy(&b[1080], signature, 4);
  // The channel count must agree with what the probe derives from the signature, because it sets
  // the pattern size and with it the payload offset. Unlisted signatures fall back to 4 channels.
  const unsigned channels = signature[0] == '6' ? 6 : (signature[0] == '8' || signature[0] == 'O' || signature[0] == 'C' || std::strcmp(signature, "FLT8") == 0 ? 8 : 4);
  // One pattern takes 256 bytes per channel. With 4 channels and max_pattern 3 that is 4 × 1024 =
  // 4096 bytes, so the samples start at 5180.
  b.resize(1084 + (max_pattern + 1) * 256 * channels, 0x33);
  b.resize(b.size() + 2 * std::size_t{sample_words} + tail, 0x44);
  return b;
}

// Passes the true length as the file size, so cases about short or cut files must change the bytes
// themselves.
MediaProbe probe_bytes(const Bytes& file) {
  MemorySourceFile source(file);
  return probe_media_file(source, file.size());
}

// Each row lists the offset and frame count worked out from the builder's layout. Where the
// header's claim and the file disagree, the smaller usable amount is expected: 100,000 claimed
// 24-bit frames over 12,000 bytes give 4,000.
TEST(MediaProbe, RecognisesAudio) {
  struct Case {
    const char* what;
    Bytes file;
    MediaSource source;
    std::uint64_t offset, frames;
    unsigned channels, bits;
    bool big_endian, signed_samples;
  };
  Bytes zero_size = wav(1, 16, 9000);
  zero_size[40] = zero_size[41] = zero_size[42] = zero_size[43] = 0;  // streamed: data size 0
  Bytes oversized = wav(2, 16, 9000);
  // Changes the top byte of the little-endian data size, so the chunk claims about 2 GB. The 9000
  // bytes present then decide the count: 9000 / 4 = 2250 frames.
  oversized[43] = 0x7F;
  // A frame is 6 channels × 3 bytes = 18 bytes, so the body holds 600 frames. The 40-byte fmt
  // chunk moves the payload to 12 + 48 + 8 = 68.
  Bytes extensible = riff({{"fmt ", fmt_body(0xFFFE, 6, 24, -1, 1)}, {"data", Bytes(18 * 600, 0)}});
  Bytes odd_chunk = riff({{"fmt ", fmt_body(1, 1, 16)}, {"LIST", Bytes(7, 'x')}, {"data", Bytes(9000, 0)}});
  // The first fmt chunk has 9 channels, a count refused elsewhere in these tests. The file passes
  // because the second chunk is the one in force when data is reached.
  Bytes refmt = riff({{"fmt ", fmt_body(1, 9, 16)}, {"fmt ", fmt_body(1, 1, 8)}, {"data", Bytes(9000, 0)}});
  const Case cases[] = {
      {"16-bit WAV", wav(2, 16, 9000), MediaSource::Wav, 44, 2250, 2, 16, false, true},
      {"8-bit WAV is unsigned", wav(1, 8, 9000), MediaSource::Wav, 44, 9000, 1, 8, false, false},
      {"32-bit WAV", wav(3, 32, 9000), MediaSource::Wav, 44, 750, 3, 32, false, true},
      {"data size 0 uses the rest", zero_size, MediaSource::Wav, 44, 4500, 1, 16, false, true},
      {"data size past the end uses the rest", oversized, MediaSource::Wav, 44, 2250, 2, 16, false, true},
      {"extensible format", extensible, MediaSource::Wav, 68, 600, 6, 24, false, true},
      {"odd chunk padded", odd_chunk, MediaSource::Wav, 36 + 8 + 8 + 8, 4500, 1, 16, false, true},
      {"a later fmt replaces", refmt, MediaSource::Wav, 36 + 24 + 8, 9000, 1, 8, false, false},
      {"exactly 1,024 stereo frames", wav(2, 16, 4096 + 2) /* pad keeps the file large */, MediaSource::Wav, 44, 1024, 2, 16, false, true},
      {"AIFF", aiff("AIFF", 2, 16, 3000, 12000), MediaSource::Aiff, 12 + 8 + 18 + 16, 3000, 2, 16, true, true},
      {"AIFF frames from COMM", aiff("AIFF", 1, 8, 5000, 9000), MediaSource::Aiff, 54, 5000, 1, 8, true, true},
      {"AIFF capped by file", aiff("AIFF", 1, 24, 100000, 12000), MediaSource::Aiff, 54, 4000, 1, 24, true, true},
      {"AIFF-C NONE", aiff("AIFC", 1, 16, 5000, 10000), MediaSource::Aiff, 12 + 8 + 24 + 16, 5000, 1, 16, true, true},
      {"AIFF-C twos", aiff("AIFC", 1, 16, 5000, 10000, "twos"), MediaSource::Aiff, 60, 5000, 1, 16, true, true},
      {"module M.K.", module("M.K.", 3, 3000), MediaSource::Mod, 1084 + 4 * 1024, 6000, 1, 8, false, true},
      {"module pattern 127 past song end", module("8CHN", 127, 2048, 100), MediaSource::Mod, 1084 + 128 * 2048, 4096, 1, 8, false, true},
  };
  for (const auto& c : cases) {
    Bytes file = c.file;
    // Brings small cases up to the minimum size. The zeros land after the payload, where the chunk
    // sizes or COMM keep them out of the frame count. The cases that use "the rest" of the file
    // are already long enough, since padding would change their result.
    if (file.size() < kMinMediaFileSize) file.resize(kMinMediaFileSize, 0);
    const MediaProbe p = probe_bytes(file);
    // Stops at the first wrong status, as the fields checked below describe audio only when the
    // probe says Audio.
    ASSERT_EQ(p.status, MediaStatus::Audio) << c.what;
    EXPECT_EQ(p.source, c.source) << c.what;
    EXPECT_EQ(p.data_offset, c.offset) << c.what;
    EXPECT_EQ(p.frame_count, c.frames) << c.what;
    EXPECT_EQ(p.channels, c.channels) << c.what;
    EXPECT_EQ(p.bits_per_sample, c.bits) << c.what;
    EXPECT_EQ(p.big_endian, c.big_endian) << c.what;
    EXPECT_EQ(p.signed_samples, c.signed_samples) << c.what;
  }
}

// Width, height and stride come back as positive numbers whatever the row direction: a height of
// -47 is reported as 47. A palette of 256 entries moves the pixels from 54 to 54 + 1024.
TEST(MediaProbe, RecognisesBitmaps) {
  struct Case { const char* what; Bytes file; std::uint32_t width, height, stride; unsigned bits; std::uint64_t offset; };
  const Case cases[] = {
      {"24-bit bottom-up", bmp(61, 47, 24), 61, 47, 184, 24, 54},
      {"top-down", bmp(61, -47, 24), 61, 47, 184, 24, 54},
      {"one pixel wide", bmp(1, 2100, 24), 1, 2100, 4, 24, 54},
      {"8-bit with palette", bmp(99, 90, 8, 0, 256), 99, 90, 100, 8, 54 + 1024},
      {"32-bit", bmp(40, 40, 32), 40, 40, 160, 32, 54},
  };
  for (const auto& c : cases) {
    Bytes file = c.file;
    if (file.size() < kMinMediaFileSize) file.resize(kMinMediaFileSize, 0);
    const MediaProbe p = probe_bytes(file);
    ASSERT_EQ(p.status, MediaStatus::Image) << c.what;
    EXPECT_EQ(p.source, MediaSource::Bmp);
    EXPECT_EQ(p.width, c.width) << c.what;
    EXPECT_EQ(p.height, c.height) << c.what;
    EXPECT_EQ(p.row_stride, c.stride) << c.what;
    EXPECT_EQ(p.bits_per_pixel, c.bits) << c.what;
    EXPECT_EQ(p.data_offset, c.offset) << c.what;
  }
}

// Each file breaks one rule and is otherwise plausible. Where a limit is involved, a neighbour
// just inside it is asserted to be Audio, which shows that the limit itself causes the refusal.
TEST(MediaProbe, RefusesWhatIsNotMedia) {
  Bytes data_first = riff({{"data", Bytes(9000, 0)}, {"fmt ", fmt_body(1, 1, 16)}});
  Bytes many_chunks;
  {
    std::vector<Chunk> chunks{{"fmt ", fmt_body(1, 1, 16)}};
    // One fmt chunk, 255 junk chunks and data make 257 chunks, one past the limit.
    for (int i = 0; i < 255; ++i) chunks.push_back({"junk", Bytes(2, 0)});
    chunks.push_back({"data", Bytes(9000, 0)});
    many_chunks = riff(chunks);
  }
  Bytes just_enough_chunks;
  {
    std::vector<Chunk> chunks{{"fmt ", fmt_body(1, 1, 16)}};
    // One junk chunk fewer makes data the 256th chunk, which is still examined.
    for (int i = 0; i < 254; ++i) chunks.push_back({"junk", Bytes(2, 0)});
    chunks.push_back({"data", Bytes(9000, 0)});
    just_enough_chunks = riff(chunks);
  }
  ASSERT_EQ(probe_bytes(just_enough_chunks).status, MediaStatus::Audio) << "the 256th chunk may be the payload";
  // LIST starts at byte 36 and its body at 44, so a declared size of 9000 puts the next header at
  // 9044, beyond the 9000-byte file.
  Bytes truncated_chunk = riff({{"fmt ", fmt_body(1, 1, 16)}, {"LIST", Bytes(100, 0), 9000}});
  truncated_chunk.resize(9000, 0);  // the next chunk header would start past the end
  // 44 + 8146 is 8190 bytes and the push below makes 8191, one short of the minimum. Adding one
  // more zero is enough for Audio.
  Bytes short_wav = wav(1, 16, 8146);
  short_wav.push_back(0);
  ASSERT_EQ(short_wav.size(), 8191u);
  Bytes padded_short = short_wav;
  padded_short.push_back(0);
  ASSERT_EQ(probe_bytes(padded_short).status, MediaStatus::Audio) << "8,192 bytes are probed";
  Bytes stereo_1023 = wav(2, 16, 4092);
  stereo_1023.resize(9000, 0);  // trailing bytes outside the data chunk
  // 0x0FFC is 4092 bytes, or 1023 frames of 4 bytes. RecognisesAudio accepts 1024, so this is the
  // nearest refused count.
  stereo_1023[40] = 0xFC;  // data size 4092
  stereo_1023[41] = 0x0F;
  Bytes fmt_short = riff({{"fmt ", Bytes(14, 0)}, {"data", Bytes(9000, 0)}});
  // The tag is patched to 0xFFFE after the body is built, because fmt_body extends the body to 40
  // bytes when it is given that tag. This leaves an extensible tag on a 16-byte chunk.
  Bytes ext_short = riff({{"fmt ", Bytes(fmt_body(1, 2, 16)).size() ? [] { Bytes b = fmt_body(1, 2, 16); b[0] = 0xFE; b[1] = 0xFF; return b; }() : Bytes{}}, {"data", Bytes(9000, 0)}});
  // Two 16-bit channels need 4 bytes per frame, but the chunk says 3.
  Bytes bad_align = riff({{"fmt ", fmt_body(1, 2, 16, 3)}, {"data", Bytes(9000, 0)}});
  Bytes float_wav = riff({{"fmt ", fmt_body(3, 1, 32)}, {"data", Bytes(9000, 0)}});
  Bytes ext_float = riff({{"fmt ", fmt_body(0xFFFE, 2, 32, -1, 3)}, {"data", Bytes(9000, 0)}});
  Bytes bmp16 = bmp(70, 70, 16);
  Bytes rle = bmp(70, 70, 8, 1);
  // Ten rows of 32 bytes are 320 bytes of pixels. Padding the file to 9000 rules out its total
  // size as the reason for refusal.
  Bytes tiny_bmp = bmp(10, 10, 24);
  tiny_bmp.resize(9000, 0);
  Bytes cut_bmp = bmp(100, 100, 24);
  // The pixels need 100 rows of 300 bytes, and the file ends one byte before the last row is
  // complete.
  cut_bmp.resize(cut_bmp.size() - 1);
  Bytes no_comm;
  {
    Bytes full = aiff("AIFF", 1, 16, 5000, 10000);
    no_comm = Bytes(full.begin(), full.begin() + 12);
    // Skips the 8-byte header and 18-byte body of COMM, so SSND directly follows the form type.
    no_comm.insert(no_comm.end(), full.begin() + 12 + 8 + 18, full.end());
  }
  Bytes aiff_short_comm = aiff("AIFF", 1, 16, 5000, 10000);
  // Byte 19 is the low byte of the big-endian COMM size, which occupies bytes 16 to 19.
  aiff_short_comm[19] = 17;  // COMM size 17
  // Sizes here are chosen to isolate one cause. The 2,047-word module has a 4000-byte tail, giving
  // 1084 + 1024 + 4094 + 4000 = 10,202 bytes; without the tail it would fall under the 8,192-byte
  // minimum instead.
  const struct { const char* what; Bytes file; } cases[] = {
      {"8,191 bytes", short_wav},
      {"data before fmt", data_first},
      {"257 chunks", many_chunks},
      {"chunk header past the end", truncated_chunk},
      {"1,023 stereo frames", stereo_1023},
      {"12-bit samples", riff({{"fmt ", fmt_body(1, 2, 12, 4)}, {"data", Bytes(9000, 0)}})},
      {"9 channels", wav(9, 16, 9000)},
      {"fmt below 16 bytes", fmt_short},
      {"short extensible fmt", ext_short},
      {"block alignment mismatch", bad_align},
      {"float samples", float_wav},
      {"extensible float", ext_float},
      {"RIFF of another type", riff({{"fmt ", fmt_body(1, 1, 16)}, {"data", Bytes(9000, 0)}}, "AVI ")},
      {"AIFF-C sowt", aiff("AIFC", 1, 16, 5000, 10000, "sowt")},
      {"AIFF-C other compression", aiff("AIFC", 1, 16, 5000, 10000, "ima4")},
      {"AIFF without COMM", no_comm},
      {"AIFF COMM of 17 bytes", aiff_short_comm},
      {"16-bit BMP", bmp16},
      {"RLE BMP", rle},
      {"BMP payload below 4,096", tiny_bmp},
      {"BMP cut short", cut_bmp},
      {"BMP width 0", [] { Bytes b = bmp(70, 70, 24); b[18] = b[19] = 0; return b; }()},
      {"module with 2,047 words", module("M.K.", 0, 2047, 4000)},
      {"module unknown signature", module("XYZW", 0, 4000)},
      {"text", Bytes(10000, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_bytes(c.file).status, MediaStatus::NotMedia) << c.what;
}

// A source that fails every read after the first n, for the probe's and trial's error paths.
class FailingSource final : public SourceFile {
 public:
  FailingSource(const Bytes& bytes, int reads_allowed) : inner_(bytes), left_(reads_allowed) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    // The count is tested before it is lowered, so reads_allowed 0 fails the first read and 2 lets
    // two through. Seeks are not counted, which means a failure can come only from reading.
    if (left_-- <= 0) return io_fail(IoError::from_errno(EIO));
    return inner_.read(out);
  }
  IoResult<void> seek(std::uint64_t offset) override { return inner_.seek(offset); }

 private:
  MemorySourceFile inner_;
  int left_;
};

TEST(MediaProbe, ReadErrorsMeanNotMediaAndTheFileIsRewound) {
  const Bytes file = wav(2, 16, 9000);
  // Fails the first, second and third read in turn. The probe reports no error of its own: an
  // unreadable file counts as NotMedia.
  for (int allowed = 0; allowed < 3; ++allowed) {
    FailingSource source(file, allowed);
    EXPECT_EQ(probe_media_file(source, file.size()).status, MediaStatus::NotMedia) << allowed;
  }
  MemorySourceFile source(file);
  ASSERT_EQ(probe_media_file(source, file.size()).status, MediaStatus::Audio);
  std::uint8_t first[4];
  // Reading without a seek shows that a successful probe leaves the file at its start, where the
  // next user of the source begins.
  ASSERT_TRUE(source.read_exact(first).has_value());
  EXPECT_EQ(std::memcmp(first, "RIFF", 4), 0);
}

TEST(FilterParams, EncodesAndParsesBack) {
  MediaProbe audio;
  audio.status = MediaStatus::Audio;
  audio.data_offset = 0x0102030405060708;
  audio.frame_count = 5;
  audio.channels = 2;
  audio.bits_per_sample = 24;
  audio.big_endian = true;
  audio.signed_samples = true;
  const Bytes a = encode_media_params(audio);
  // The audio layout is 19 bytes: offset and frame count as 8 little-endian bytes each, then
  // channels, bits and a flag byte. Its value 3 has both the big-endian and the signed flag set.
  EXPECT_EQ(a, (Bytes{8, 7, 6, 5, 4, 3, 2, 1, 5, 0, 0, 0, 0, 0, 0, 0, 2, 24, 3}));
  // The parser checks the payload against the file size, so the offset has to become realistic:
  // 100 + 5 frames × 6 bytes is exactly the 130 given below.
  audio.data_offset = 100;
  auto parsed = parse_filter_params({kFilterKindAudio, kMethodNac, encode_media_params(audio)}, 130);
  ASSERT_TRUE(parsed.has_value());
  const auto& ap = std::get<AudioFilterParams>(*parsed);
  EXPECT_EQ(ap.frame_count, 5u);
  EXPECT_TRUE(ap.big_endian && ap.signed_samples);

  MediaProbe image;
  image.status = MediaStatus::Image;
  image.data_offset = 54;
  image.width = 3;
  image.height = 2;
  image.bits_per_pixel = 24;
  image.row_stride = 12;
  const Bytes m = encode_media_params(image);
  // The image layout is 21 bytes: an 8-byte offset, 4 bytes each for width and height, one for the
  // bits and 4 for the stride. The payload of 2 rows × 12 bytes then ends exactly at 54 + 24.
  EXPECT_EQ(m, (Bytes{54, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 24, 12, 0, 0, 0}));
  auto img = parse_filter_params({kFilterKindImage, kMethodMed, m}, 54 + 24);
  ASSERT_TRUE(img.has_value());
  EXPECT_EQ(std::get<ImageFilterParams>(*img).row_stride, 12u);
}

TEST(FilterParams, RefusesBadHeaders) {
  // Writes the parameter bytes directly instead of through encode_media_params, so that values no
  // probe result would hold can be tried.
  auto audio = [](std::uint64_t offset, std::uint64_t frames, unsigned channels, unsigned bits, std::uint8_t flags = 2) {
    Bytes b;
    le(b, offset, 8);
    le(b, frames, 8);
    b.push_back(static_cast<std::uint8_t>(channels));
    b.push_back(static_cast<std::uint8_t>(bits));
    b.push_back(flags);
    return b;
  };
  auto image = [](std::uint64_t offset, std::uint32_t w, std::uint32_t h, unsigned bits, std::uint32_t stride) {
    Bytes b;
    le(b, offset, 8);
    le(b, w, 4);
    le(b, h, 4);
    b.push_back(static_cast<std::uint8_t>(bits));
    le(b, stride, 4);
    return b;
  };
  const char* kAudio = "invalid audio parameters";
  const char* kImage = "invalid image parameters";
  const char* kDeflate = "invalid Deflate filter parameters";
  struct Case { const char* what; FilterHeader header; std::uint64_t size; const char* error; };
  Bytes long_audio = audio(0, 1, 1, 8);
  long_audio.push_back(0);
  // The wrapping rows guard the order of the arithmetic. 0x4000000000000001 frames × 8 bytes is 8
  // modulo 2^64, and an offset of 2^64 - 4 plus 4 is 0; both would seem to fit in 100 bytes. The
  // image above 256 MiB gets the largest possible size, so just the cap can refuse it.
  const Case cases[] = {
      {"audio n 20", {1, 1, long_audio}, 100, kAudio},
      {"0 channels", {1, 1, audio(0, 1, 0, 16)}, 100, kAudio},
      {"9 channels", {1, 1, audio(0, 1, 9, 16)}, 100, kAudio},
      {"12 bits", {1, 1, audio(0, 1, 1, 12)}, 100, kAudio},
      {"payload past the size", {1, 1, audio(10, 46, 1, 16)}, 101, kAudio},
      {"offset past the size", {1, 1, audio(102, 0, 1, 16)}, 101, kAudio},
      {"frames × size wraps", {1, 1, audio(0, 0x4000000000000001, 2, 32)}, 100, kAudio},
      {"offset + payload wraps", {1, 1, audio(~std::uint64_t{0} - 3, 4, 1, 8)}, 100, kAudio},
      {"image n 19", {2, 1, audio(0, 1, 1, 8)}, 100, kImage},
      {"16 bits per pixel", {2, 1, image(0, 2, 2, 16, 4)}, 100, kImage},
      {"stride below the row", {2, 1, image(0, 3, 2, 24, 8)}, 100, kImage},
      {"width 0", {2, 1, image(0, 0, 2, 24, 8)}, 100, kImage},
      {"height 0", {2, 1, image(0, 2, 0, 24, 8)}, 100, kImage},
      {"above 256 MiB", {2, 1, image(0, 65536, 4097, 8, 65536)}, ~std::uint64_t{0}, kImage},
      {"image method 2", {2, 2, image(0, 2, 2, 8, 4)}, 100, kImage},
      {"image past the size", {2, 1, image(93, 2, 2, 8, 4)}, 100, kImage},
      {"deflate with parameters", {3, 2, Bytes{0}}, 100, kDeflate},
      {"deflate method 3", {3, 3, {}}, 100, kDeflate},
      {"old deflate container", {3, 1, {}}, 100,
       "this office/PDF file was compressed by a quobra 1.2-1.3 test build; extract it with quobra 1.3.1"},
      {"kind 4", {4, 1, {}}, 100, "unknown media filter (archive made by a newer quobra?)"},
      {"kind 0", {0, 1, {}}, 100, "unknown media filter (archive made by a newer quobra?)"},
  };
  for (const auto& c : cases) {
    auto got = parse_filter_params(c.header, c.size);
    ASSERT_FALSE(got.has_value()) << c.what;
    EXPECT_EQ(got.error().kind(), IoErrorKind::InvalidData) << c.what;
    // The exact text is compared, so rewording a message in the parser means changing it here as
    // well.
    EXPECT_EQ(got.error().message(), c.error) << c.what;
  }
  // Bounds that are exactly met are accepted; unknown audio methods and
  // extra flag bits are left to the decoder.
  EXPECT_TRUE(parse_filter_params({1, 9, audio(10, 45, 1, 16, 0xFC)}, 100).has_value());
  // 92 + 2 rows × 4 bytes ends exactly at 100; the refused case above starts one byte later.
  EXPECT_TRUE(parse_filter_params({2, 1, image(92, 2, 2, 8, 4)}, 100).has_value());
  // 65536 × 4096 is 0x10000000, exactly 256 MiB, so the cap is inclusive.
  EXPECT_TRUE(parse_filter_params({2, 1, image(0, 65536, 4096, 8, 65536)}, 0x10000000).has_value());
  EXPECT_TRUE(parse_filter_params({3, 2, {}}, 100).has_value());
}

// A method number has meaning only together with its kind: 1 is NAC for kind 1 and MED for kind 2.
// Unknown numbers give "?" rather than an error.
TEST(MediaLabels, NamesEveryKnownValue) {
  EXPECT_EQ(media_label(MediaSource::Wav), "WAV");
  EXPECT_EQ(media_label(MediaSource::Aiff), "AIFF");
  EXPECT_EQ(media_label(MediaSource::Mod), "MOD");
  EXPECT_EQ(media_label(MediaSource::Bmp), "BMP");
  EXPECT_EQ(method_label(1, 1), "NAC");
  EXPECT_EQ(method_label(1, 2), "Shuffle");
  EXPECT_EQ(method_label(1, 3), "Shuf+Delta");
  EXPECT_EQ(method_label(1, 4), "?");
  EXPECT_EQ(method_label(2, 1), "MED");
  EXPECT_EQ(method_label(2, 2), "?");
}

// Sets just the fields that describe a frame. The frame count is left out because the shuffle
// functions receive it as an argument.
AudioFilterParams pcm(unsigned channels, unsigned bits, bool big_endian = false) {
  AudioFilterParams p;
  p.channels = static_cast<std::uint8_t>(channels);
  p.bits_per_sample = static_cast<std::uint8_t>(bits);
  p.big_endian = big_endian;
  return p;
}

// Planes are ordered by channel, and within a channel from the low byte to the high byte, whatever
// the input byte order. Deltas are taken on whole samples before the split: 0xFFFF then 0x0001
// gives 0xFFFF and 0x0002, hence the low plane FF 02 and the high plane FF 00.
TEST(Shuffle, KnownPlanes) {
  struct Case { const char* what; AudioFilterParams params; Bytes in; bool delta; Bytes planes; };
  const Case cases[] = {
      {"mono 8-bit is the identity", pcm(1, 8), {1, 2, 3}, false, {1, 2, 3}},
      {"stereo 8-bit splits channels", pcm(2, 8), {1, 9, 2, 8, 3, 7}, false, {1, 2, 3, 9, 8, 7}},
      {"16-bit little-endian", pcm(2, 16), {0x34, 0x12, 0xCD, 0xAB}, false, {0x34, 0x12, 0xCD, 0xAB}},
      {"16-bit big-endian, same values", pcm(2, 16, true), {0x12, 0x34, 0xAB, 0xCD}, false, {0x34, 0x12, 0xCD, 0xAB}},
      {"planes of two frames", pcm(1, 16), {0x01, 0xA0, 0x02, 0xB0}, false, {0x01, 0x02, 0xA0, 0xB0}},
      {"delta of a constant", pcm(1, 16), {0x34, 0x12, 0x34, 0x12, 0x34, 0x12}, true, {0x34, 0, 0, 0x12, 0, 0}},
      {"delta wraps within 16 bits", pcm(1, 16), {0xFF, 0xFF, 0x01, 0x00}, true, {0xFF, 0x02, 0xFF, 0x00}},
      {"32-bit delta to all ones", pcm(1, 32), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, true, {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF}},
      {"24-bit big-endian", pcm(1, 24, true), {0x12, 0x34, 0x56}, false, {0x56, 0x34, 0x12}},
  };
  for (const auto& c : cases) {
    const std::uint32_t n = static_cast<std::uint32_t>(c.in.size() / c.params.bytes_per_frame());
    // The state has one entry per channel and starts at 0, so the first sample of a stream is
    // stored as it is.
    ShuffleDeltaState state(c.params.channels, 0);
    EXPECT_EQ(shuffle_pcm_bytes(c.in, c.params, n, c.delta, state), c.planes) << c.what;
    ShuffleDeltaState back_state(c.params.channels, 0);
    Bytes back;
    unshuffle_pcm_bytes(c.planes, c.params, n, c.delta, back_state, back);
    EXPECT_EQ(back, c.in) << c.what;
    // Both directions must end with the same state, otherwise the next block would be decoded
    // against a different previous sample.
    EXPECT_EQ(back_state, state) << c.what;
  }
}

TEST(Shuffle, DeltaStateCarriesAcrossBlocks) {
  std::mt19937 rng(3);
  for (unsigned bits : {8u, 16u, 24u, 32u}) {
    for (bool big_endian : {false, true}) {
      const auto params = pcm(3, bits, big_endian);
      // One full block and a short one of 777 frames, so both the carry between blocks and a
      // partial last block are covered.
      const std::uint32_t frames = kShuffleBlockFrames + 777;
      Bytes in(std::size_t{frames} * params.bytes_per_frame());
      for (auto& b : in) b = static_cast<std::uint8_t>(rng());
      ShuffleDeltaState enc(3, 0), dec(3, 0);
      Bytes out, piece;
      for (std::uint32_t first = 0; first < frames; first += kShuffleBlockFrames) {
        const std::uint32_t n = std::min(kShuffleBlockFrames, frames - first);
        const std::span<const std::uint8_t> block(in.data() + std::size_t{first} * params.bytes_per_frame(),
                                                  std::size_t{n} * params.bytes_per_frame());
        const Bytes planes = shuffle_pcm_bytes(block, params, n, true, enc);
        ASSERT_EQ(planes.size(), block.size());
        // piece is reused for each block and appended whole, so the call has to replace its
        // contents; leftovers from the block before would show up in out.
        unshuffle_pcm_bytes(planes, params, n, true, dec, piece);
        out.insert(out.end(), piece.begin(), piece.end());
      }
      EXPECT_EQ(out, in) << bits << " " << big_endian;
      // The second block is coded against the first block's last frame:
      // decoding it with a fresh state gives other bytes.
      const std::size_t second_at = std::size_t{kShuffleBlockFrames} * params.bytes_per_frame();
      // Encodes the first block just for its effect on the state, which then holds that block's
      // last frame and is used for the second block below.
      ShuffleDeltaState replay(3, 0);
      (void)shuffle_pcm_bytes(std::span<const std::uint8_t>(in.data(), second_at), params, kShuffleBlockFrames, true, replay);
      const Bytes second_planes = shuffle_pcm_bytes(std::span<const std::uint8_t>(in.data() + second_at, in.size() - second_at),
                                                    params, 777, true, replay);
      ShuffleDeltaState fresh(3, 0);
      unshuffle_pcm_bytes(second_planes, params, 777, true, fresh, piece);
      // With a zero state, each channel's samples are off by the last sample of the first block,
      // so the bytes differ.
      EXPECT_FALSE(std::equal(piece.begin(), piece.end(), in.begin() + static_cast<std::ptrdiff_t>(second_at)));
    }
  }
}

ImageFilterParams picture(std::uint32_t w, std::uint32_t h, unsigned bits, std::uint32_t stride) {
  return {0, w, h, static_cast<std::uint8_t>(bits), stride};
}

TEST(MedImage, KnownPayloads) {
  struct Case { const char* what; ImageFilterParams params; Bytes pixels; Bytes payload; };
  // In the first case the last pixel 25 has left 30, above 20 and corner 10. The corner is not
  // above either neighbour, so the larger one, 30, is predicted and -5 is stored as 251. Row
  // padding follows after the planes, unchanged, so the payload is as long as the pixels.
  const Case cases[] = {
      {"8-bit 2x2 with padding", picture(2, 2, 8, 4), {10, 20, 'p', 'q', 30, 25, 'r', 't'},
       {10, 10, 20, 251, 'p', 'q', 'r', 't'}},
      {"one pixel wide", picture(1, 3, 8, 4), {5, 0, 0, 0, 9, 1, 1, 1, 7, 2, 2, 2}, {5, 4, 254, 0, 0, 0, 1, 1, 1, 2, 2, 2}},
      {"one row high", picture(4, 1, 8, 4), {5, 9, 7, 7}, {5, 4, 254, 0}},
      // 24-bit, 3 pixels, stride 12: planes B-G, G, R-G then three padding bytes.
      {"24-bit decorrelation", picture(3, 1, 24, 12), {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA1, 0xA2, 0xA3},
       {255, 0, 0, 2, 3, 3, 1, 0, 0, 0xA1, 0xA2, 0xA3}},
      // 32-bit: the fourth plane is predicted without decorrelation.
      {"32-bit alpha plane", picture(2, 1, 32, 8), {10, 20, 30, 40, 10, 20, 30, 50}, {246, 0, 20, 0, 10, 0, 40, 10}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_med_image(c.pixels, c.params), c.payload) << c.what;
    EXPECT_EQ(decode_med_image(c.payload, c.params), c.pixels) << c.what;
  }
}

// The prediction is the smaller neighbour when the corner d is at or above both, the larger when d
// is at or below both, and a + b - d otherwise: 10, 20 and 15 give 15.
TEST(MedImage, PredictorCases) {
  struct Case { std::uint8_t a, b, d, prediction; };
  const Case cases[] = {{10, 20, 25, 10}, {10, 20, 5, 20}, {10, 20, 15, 15}, {200, 100, 150, 150}, {7, 7, 7, 7}};
  for (const auto& c : cases) {
    // 2x2 8-bit picture: top row d b, bottom row a x; x = 0 leaves the residual -prediction.
    const ImageFilterParams p = picture(2, 2, 8, 2);
    const Bytes pixels{c.d, c.b, c.a, 0};
    const Bytes payload = encode_med_image(pixels, p);
    // The residual is 0 minus the prediction modulo 256, so negating it in 8 bits recovers the
    // prediction: 236 turns back into 20. The stride equals the width, which makes payload[3] the
    // bottom right pixel.
    EXPECT_EQ(static_cast<std::uint8_t>(-payload[3]), c.prediction) << int(c.a) << " " << int(c.b) << " " << int(c.d);
  }
}

TEST(MedImage, RoundTripsRandomPictures) {
  std::mt19937 rng(5);
  for (unsigned bits : {8u, 24u, 32u}) {
    for (std::uint32_t w : {1u, 2u, 7u, 33u}) {
      for (std::uint32_t h : {1u, 2u, 9u}) {
        // Adds 0 to 2 bytes to the usual rounding, so strides that are not a multiple of 4 are
        // tried too: width 7 at 8 bits gives 8 + 1 = 9. The padding is random like the pixels and
        // has to come back as well.
        const std::uint32_t stride = ((w * bits + 31) / 32) * 4 + (w % 3);
        const auto p = picture(w, h, bits, stride);
        Bytes pixels(std::size_t{stride} * h);
        for (auto& b : pixels) b = static_cast<std::uint8_t>(rng());
        const Bytes payload = encode_med_image(pixels, p);
        ASSERT_EQ(payload.size(), pixels.size());
        EXPECT_EQ(decode_med_image(payload, p), pixels) << bits << " " << w << " " << h;
      }
    }
  }
}

// A WAV whose payload is a slow 16-bit stereo ramp: filters pay off clearly.
Bytes ramp_wav(std::uint32_t frames, unsigned channels = 2, unsigned bits = 16) {
  Bytes payload;
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (unsigned c = 0; c < channels; ++c) {
      // The signed value is later turned into its two's complement bytes, low byte first. Channels
      // get different frequencies, so they are not copies of each other.
      const auto v = static_cast<std::int64_t>(8000 * std::sin(i * 0.003 * (c + 1)));
      for (unsigned b = 0; b < bits / 8; ++b) payload.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * b)));
    }
  }
  // 8-bit WAV samples are unsigned with their middle at 0x80; flipping the top bit converts the
  // signed bytes, so 0 becomes 0x80.
  if (bits == 8) for (auto& b : payload) b ^= 0x80;
  return riff({{"fmt ", fmt_body(1, channels, bits)}, {"data", payload}});
}

TEST(MediaTrial, CandidatesFollowTheProbe) {
  struct Case { Bytes file; std::vector<FilterMethod> methods; };
  // Mono 8-bit audio has no candidate 2, since its plain shuffle returns the input unchanged, as
  // KnownPlanes shows. It uses 9000 frames because 5000 one-byte frames would stay below the
  // minimum file size.
  const Case cases[] = {
      {ramp_wav(5000, 2, 16), {1, 2, 3}},
      {ramp_wav(9000, 1, 8), {1, 3}},
      {bmp(64, 64, 24), {1}},
  };
  for (const auto& c : cases) {
    MemorySourceFile source(c.file);
    const MediaProbe probe = probe_media_file(source, c.file.size());
    ASSERT_NE(probe.status, MediaStatus::NotMedia);
    auto trial = measure_media_methods(source, probe, 1, false);
    ASSERT_TRUE(trial.has_value()) << trial.error().message();
    std::vector<FilterMethod> methods;
    for (const auto& m : trial->candidates) methods.push_back(m.method);
    EXPECT_EQ(methods, c.methods);
    EXPECT_GT(trial->raw_size, 0u);
    std::uint8_t first[2];
    ASSERT_TRUE(source.read_exact(first).has_value()) << "the trial rewinds the file";
    EXPECT_TRUE(first[0] == 'R' || first[0] == 'B');
  }
  const Bytes smooth = ramp_wav(20000);
  MemorySourceFile source(smooth);
  auto choice = choose_media_method(source, probe_media_file(source, smooth.size()), 1);
  ASSERT_TRUE(choice.has_value());
  EXPECT_TRUE(choice->use);
  EXPECT_EQ(choice->method, kMethodNac);
  // 20,000 frames × 4 bytes are 80,000 bytes, so a file this small is measured whole.
  EXPECT_EQ(measure_media_methods(source, probe_media_file(source, smooth.size()), 1, false)->sample_bytes, 80000u);
}

TEST(MediaTrial, WindowsOfLargeAudio) {
  // 3 MiB of 16-bit stereo is measured whole; one frame more gives three windows.
  EXPECT_EQ(audio_trial_windows(786432, 4, false), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 786432}}));
  // The expected starts equal 5% and 45% of the frames, rounded down, and the third window ends at
  // the last frame. Each holds 196,608 frames, or 768 KiB at 4 bytes, and they do not overlap: the
  // first ends at 235,929 and the second at 550,502, before the third starts at 589,825.
  const auto windows = audio_trial_windows(786433, 4, false);
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows[0], (std::pair<std::uint64_t, std::uint64_t>{39321, 196608}));
  EXPECT_EQ(windows[1], (std::pair<std::uint64_t, std::uint64_t>{353894, 196608}));
  EXPECT_EQ(windows[2], (std::pair<std::uint64_t, std::uint64_t>{786433 - 196608, 196608}));
  // With true as the last argument the audio is one window however long it is, here 30 MB.
  EXPECT_EQ(audio_trial_windows(5000000, 6, true), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 5000000}}));
}

// The filter must save more than 2%: from 1000 bytes, 980 is refused and 979 accepted. On equal
// sizes the earlier candidate wins, and one byte less is enough for a later one. A raw size of 0
// or an empty list means no filter.
TEST(MediaTrial, TwoPercentRule) {
  struct Case { std::uint64_t raw; std::vector<MediaCandidate> candidates; bool use; FilterMethod method; };
  const Case cases[] = {
      {1000, {{1, 980}}, false, 1},
      {1000, {{1, 979}}, true, 1},
      {1000, {{1, 500}, {3, 500}}, true, 1},
      {1000, {{1, 600}, {2, 500}, {3, 500}}, true, 2},
      {1000, {{1, 600}, {2, 501}, {3, 500}}, true, 3},
      {0, {{1, 0}}, false, 1},
      {1000, {}, false, 0},
  };
  for (const auto& c : cases) {
    MediaTrial trial;
    trial.raw_size = c.raw;
    trial.candidates = c.candidates;
    const MediaChoice choice = pick_media_method(trial);
    EXPECT_EQ(choice.use, c.use);
    // The method is compared only when the filter is used, so the method column of the refused
    // rows has no effect.
    if (c.use) {
      EXPECT_EQ(choice.method, c.method);
    }
  }
}

TEST(MediaTrial, ShortFileAndReadErrorsFail) {
  Bytes file = ramp_wav(5000);
  MemorySourceFile source(file);
  const MediaProbe probe = probe_media_file(source, file.size());
  // The probe still describes the full payload, so the trial runs out of bytes 100 short and must
  // report it as UnexpectedEof instead of measuring less.
  Bytes cut(file.begin(), file.end() - 100);  // shorter than the probe promised
  MemorySourceFile short_source(cut);
  auto trial = measure_media_methods(short_source, probe, 1, false);
  ASSERT_FALSE(trial.has_value());
  EXPECT_EQ(trial.error().kind(), IoErrorKind::UnexpectedEof);
  // The probe was made from a good source, so the two permitted reads are spent in the trial.
  // Unlike the probe, the trial passes the read error on.
  FailingSource failing(file, 2);
  EXPECT_FALSE(measure_media_methods(failing, probe, 1, false).has_value());
}

// Encoding hands out a block only if it decodes back to the same samples; otherwise the caller
// gets an error with a fixed message.
TEST(NacSelfCheck, RefusesSamplesOutsideTheWidth) {
  // 8-bit samples that do not fit 8 bits cannot come back from either coding.
  auto block = encode_checked_nac_block({{1000, -5000, 3}}, 8, 1);
  ASSERT_FALSE(block.has_value());
  EXPECT_EQ(block.error().kind(), IoErrorKind::Other);
  EXPECT_EQ(block.error().message(), kNacSelfCheckMessage);
  // The counterpart with samples inside the 8-bit range of -128 to 127 succeeds, so the refusal
  // above comes from the values and not from the block's shape.
  EXPECT_TRUE(encode_checked_nac_block({{100, -50, 3}}, 8, 1).has_value());
}

}  // namespace
}  // namespace quobra
