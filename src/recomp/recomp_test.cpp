/*
 * Checks Deflate recompression from detection to decoding, on inputs made in memory. zlib produces
 * gzip members and raw streams, the builder turns them into containers, and these are parsed,
 * verified against the source bytes, and decoded again through stored filter frames. Other tests
 * assemble containers by hand to reach single decoder checks and their messages. Two tests use the
 * process-wide recompression budget and expect nothing to stay charged to it; the lease tests make
 * budgets of their own, so their exact sums do not depend on what ran before.
 */
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "media/filter_frame_writer.h"
#include "media/media_test_support.h"
#include "recomp/recomp_budget.h"
#include "recomp/recomp_builder.h"
#include "recomp/recomp_detect.h"
#include "recomp/recomp_reader.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

using testing_support::Bytes;
using testing_support::VectorReader;
using testing_support::VectorWriter;

// Text that Deflate shrinks well but not trivially.
Bytes sample_text(std::size_t n, unsigned seed = 1) {
  // The index below is taken modulo 15, the number of words here; the two must change together.
  static const char* kWords[] = {"archive", "stream", "deflate", "block", "reader", "writer", "plain",
                                 "record", "quobra", "segment", "frame", "entry", "header", "the", "of"};
  Bytes out;
  std::uint32_t state = seed;
  while (out.size() < n) {
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same text on each run. The picks
    // below use higher bits, because the low bits of such a generator repeat after short cycles.
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % 15];
    out.insert(out.end(), word, word + std::strlen(word));
    out.push_back((state >> 8) % 7 == 0 ? '\n' : ' ');
  }
  // The loop stops at the first word that reaches or passes n, so the surplus is cut to give
  // exactly n bytes.
  out.resize(n);
  return out;
}

// A gzip member of `plain` at `level`, made by zlib, with or without a name.
Bytes gzip_member(const Bytes& plain, int level, const char* name = nullptr) {
  // Zeroed allocator fields make zlib use its own allocation functions.
  z_stream z{};
  // A window of 15 bits plus 16 asks zlib for a gzip wrapper instead of a zlib one.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // zlib keeps a pointer to this header and reads it when deflate() writes the member, so it has
  // to outlive the `if` below.
  gz_header header{};
  if (name != nullptr) {
    header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name));
    deflateSetHeader(&z, &header);
  }
  // deflateBound() comes after deflateSetHeader() so that it counts the name. One Z_FINISH call
  // returns Z_STREAM_END only when the whole output fits.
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

// A raw Deflate stream, as a ZIP entry holds it.
Bytes raw_deflate(const Bytes& plain, int level) {
  z_stream z{};
  // Negative window bits give bare Deflate data, with neither header nor checksum trailer.
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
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

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// A local ZIP header of the given method with a name and an extra field.
Bytes zip_local_header(std::uint16_t method, std::string_view name, std::uint16_t extra) {
  // The signature, version and flags fill bytes 0 to 7 and the method goes at 8. The resize to 26
  // zeroes time, date, CRC and both sizes, and the two lengths end the fixed part at byte 30. The
  // sizes stay zero even for entries with data, so a stream's end cannot be learned from its
  // header.
  Bytes h = {'P', 'K', 3, 4, 20, 0, 0, 0};
  put_le<std::uint16_t>(h, method);
  h.resize(26, 0);
  put_le<std::uint16_t>(h, static_cast<std::uint16_t>(name.size()));
  put_le<std::uint16_t>(h, extra);
  append(h, name);
  h.resize(h.size() + extra, 0);
  return h;
}

// One step of a parsed container; the end tag has no length field and is listed with 0.
struct Segment {
  std::uint8_t tag;
  std::uint64_t length;  // raw length or plain length
};

// The segments of a container, checked for a well-formed walk.
std::vector<Segment> segments_of(const Bytes& c) {
  std::vector<Segment> out;
  std::size_t at = 0;
  while (at < c.size()) {
    const std::uint8_t tag = c[at++];
    // An end tag must be the container's last byte. A container that merely runs out also leaves
    // the loop, and callers notice it by the missing end entry.
    if (tag == kSegmentEnd) {
      out.push_back({tag, 0});
      EXPECT_EQ(at, c.size());
      break;
    }
    const std::uint64_t length = get_le<std::uint64_t>(std::span(c).subspan(at));
    at += 8;
    if (tag == kSegmentRaw) {
      at += length;
    } else {
      // A Deflate segment has a second length, that of its record, before the plain bytes and the
      // record themselves: 4 + length + record bytes after the first length.
      const std::uint32_t record = get_le<std::uint32_t>(std::span(c).subspan(at));
      at += 4 + length + record;
    }
    out.push_back({tag, length});
  }
  return out;
}

// Puts a container into the stored frame form, which is what decode_recomp_container() reads.
Bytes framed(const Bytes& container) {
  VectorWriter sink;
  FilterFrameWriter frames(sink);
  EXPECT_TRUE(write_filter_frames(frames, container));
  EXPECT_TRUE(finish_filter_frames(frames));
  return sink.bytes;
}

// The outcome of one decode. After a failure, `bytes` holds what had been written up to that
// point, which lets a test check that nothing was.
struct Decoded {
  IoResult<void> result;
  Bytes bytes;
  std::uint32_t crc = 0;
};

// Runs the extraction path over a container; `size` is the entry size the decoder is told, which
// tests set apart from what the container really yields.
Decoded decode(const Bytes& container, std::uint64_t size) {
  const Bytes stored = framed(container);
  VectorReader blocks(stored, 777);
  FilterFrameReader frames(blocks);
  VectorWriter sink;
  EntryOutputWriter out(&sink);
  // The decode runs while this aggregate is initialised, so the sink may be emptied only
  // afterwards.
  Decoded d{decode_recomp_container(frames, out, size), {}, 0};
  d.bytes = std::move(sink.bytes);
  d.crc = out.crc32();
  return d;
}

// The size is passed apart from the file, so the upper limit is tested with eight-byte files:
// 0x20000000 is still accepted and one more is not.
TEST(RecompDetect, FirstBytesAndSizeWindow) {
  struct Case {
    Bytes head;
    std::uint64_t size;
    RecompSource want;
  };
  const Bytes zip = {'P', 'K', 3, 4, 0, 0, 0, 0};
  const Bytes pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '7'};
  const Bytes gz = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0};
  // PK 5 6 opens the record that closes a ZIP directory, so an archive without entries starts with
  // it and has no stream to offer.
  const Bytes other = {'P', 'K', 5, 6, 0, 0, 0, 0};
  const Case cases[] = {
      {zip, 1023, RecompSource::None},        {zip, 1024, RecompSource::Zip},
      {zip, 0x20000000, RecompSource::Zip},   {zip, 0x20000001, RecompSource::None},
      {pdf, 4096, RecompSource::Pdf},         {gz, 4096, RecompSource::Gzip},
      {other, 4096, RecompSource::None},      {Bytes{0x1F, 0x8B, 0x07, 0, 0, 0, 0, 0}, 4096, RecompSource::None},
      {Bytes{'P', 'K', 3}, 4096, RecompSource::None},  // the read fails
  };
  for (const Case& c : cases) {
    MemorySourceFile file(c.head);
    EXPECT_EQ(detect_recomp_container(file, c.size), c.want) << c.size;
    std::uint8_t first = 0xAA;
    // The three-byte head is left out because its read fails, and the offset is checked only after
    // a full read.
    if (c.head.size() == 8) {
      ASSERT_TRUE(file.read_exact(std::span(&first, 1)));
      EXPECT_EQ(first, c.head[0]) << "left at offset 0";
    }
  }
}

TEST(RecompCandidates, ZipHeadersOfMethodEightOnly) {
  // The data begins after 30 fixed bytes, 5 of name and 4 of extra field, at 39. The last header
  // starts at 39 + 100 + 40 + 50 = 229, which puts its data at 261.
  Bytes file = zip_local_header(8, "a.txt", 4);
  const std::uint64_t first = file.size();
  append(file, Bytes(100, 0));
  append(file, zip_local_header(0, "stored.bin", 0));  // stored: no candidate
  append(file, Bytes(50, 0));
  const std::uint64_t third_header = file.size();
  append(file, zip_local_header(8, "bb", 0));
  const std::uint64_t third = file.size();
  append(file, Bytes(10, 0));
  EXPECT_EQ(find_deflate_streams(file, RecompSource::Zip), (std::vector<std::uint64_t>{first, third}));
  EXPECT_EQ(third, third_header + 30 + 2);

  // Data would begin at the end of the file: not kept.
  Bytes cut = zip_local_header(8, "x", 0);
  EXPECT_TRUE(find_deflate_streams(cut, RecompSource::Zip).empty());
  EXPECT_TRUE(find_deflate_streams(Bytes{'P', 'K', 3, 4}, RecompSource::Zip).empty());
}

TEST(RecompCandidates, PdfStreamsWithZlibHeaders) {
  Bytes file;
  append(file, "%PDF-1.4\n1 0 obj<<>>stream\r\n");
  // A candidate is the offset of the bare Deflate data, so the two zlib header bytes are stepped
  // over.
  const std::uint64_t crlf = file.size() + 2;
  append(file, Bytes{0x78, 0x9C, 1, 2, 3});
  append(file, "\nendstream\n2 0 obj stream\n");
  const std::uint64_t lf = file.size() + 2;
  append(file, Bytes{0x78, 0xDA, 1, 2, 3});
  append(file, "\nendstream stream\n");
  // 0x78BB is 997 times 31 and passes the header check, so only its dictionary bit, 0x20 in the
  // second byte, rules it out.
  append(file, Bytes{0x78, 0xBB, 1, 2, 3});  // preset dictionary: no candidate
  append(file, " stream\n");
  append(file, Bytes{0x78, 0x9D, 1, 2, 3});  // not a multiple of 31
  append(file, " stream");
  append(file, Bytes{0x48, 0x89, 0});  // no line break, still a zlib header
  // Minus one, since the zero after 0x48 0x89 is the first data byte; 0x4889 is 599 times 31.
  const std::uint64_t bare = file.size() - 1;
  append(file, " end");
  EXPECT_EQ(find_deflate_streams(file, RecompSource::Pdf), (std::vector<std::uint64_t>{crlf, lf, bare}));
}

// The flags add optional fields after the ten fixed bytes, in the order extra, name, comment,
// header CRC. With 0x1E all four are present: 10 + (2 + 1) + 2 + 2 + 2 = 19.
TEST(RecompCandidates, GzipHeaderFields) {
  struct Case {
    std::uint8_t flags;
    Bytes fields;
    std::uint64_t want;
  };
  const Case cases[] = {
      {0x00, {}, 10},
      {0x08, {'n', 'a', 'm', 'e', 0}, 15},
      {0x10, {'c', 0}, 12},
      {0x02, {0xAA, 0xBB}, 12},
      {0x04, {3, 0, 'x', 'y', 'z'}, 15},
      {0x1E, {1, 0, 'e', 'n', 0, 'c', 0, 0xAA, 0xBB}, 19},
  };
  for (const Case& c : cases) {
    Bytes file = {0x1F, 0x8B, 0x08, c.flags, 0, 0, 0, 0, 0, 3};
    for (std::uint8_t b : c.fields) file.push_back(b);
    append(file, Bytes(20, 0x55));
    EXPECT_EQ(find_deflate_streams(file, RecompSource::Gzip), (std::vector<std::uint64_t>{c.want}))
        << int(c.flags);
  }
  // The name has no closing zero before the file ends, so no data offset can be found.
  Bytes unterminated = {0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 3, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  EXPECT_TRUE(find_deflate_streams(unterminated, RecompSource::Gzip).empty());
}

TEST(RecompContainer, GzipFileBecomesRawDeflateRawEnd) {
  const Bytes plain = sample_text(40000);
  const Bytes gz = gzip_member(plain, 6);
  auto build = build_recomp_container(gz, RecompSource::Gzip);
  ASSERT_TRUE(build);
  EXPECT_EQ(build->streams, 1u);
  const Bytes c = build->bytes();
  // 00, 0A 00 .. 00, the 10 header bytes, 01, P, R, plain, record, 00, 08 00 .. 00, trailer, FF.
  ASSERT_GT(c.size(), 19u + 13u + plain.size() + 17u + 1u);
  EXPECT_EQ(c[0], 0x00);
  EXPECT_EQ(get_le<std::uint64_t>(std::span(c).subspan(1)), 10u);
  EXPECT_TRUE(std::equal(gz.begin(), gz.begin() + 10, c.begin() + 9));
  EXPECT_EQ(c[19], 0x01);
  EXPECT_EQ(get_le<std::uint64_t>(std::span(c).subspan(20)), plain.size());
  const std::uint32_t record = get_le<std::uint32_t>(std::span(c).subspan(28));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), c.begin() + 32));
  // The tag at 19, plain length at 20 and record length at 28 put the plain bytes at 32; the
  // record follows them, then the trailer's segment.
  const std::size_t tail = 32 + plain.size() + record;
  EXPECT_EQ(c[tail], 0x00);
  EXPECT_EQ(get_le<std::uint64_t>(std::span(c).subspan(tail + 1)), 8u);
  EXPECT_TRUE(std::equal(gz.end() - 8, gz.end(), c.begin() + static_cast<std::ptrdiff_t>(tail + 9)));
  EXPECT_EQ(c.back(), 0xFF);
  EXPECT_EQ(tail + 9 + 8 + 1, c.size());
  EXPECT_TRUE(verify_recomp_container(c, gz));

  // Verification reads the container from memory; this takes the same bytes through frames and the
  // entry output, as extraction does.
  const Decoded d = decode(c, gz.size());
  ASSERT_TRUE(d.result) << d.result.error().message();
  EXPECT_EQ(d.bytes, gz);
  EXPECT_EQ(d.crc, crc32_of(gz));
}

TEST(RecompContainer, MultiMemberGzipTriesEveryMemberAfterAKeptOne) {
  const Bytes first = gzip_member(sample_text(30000, 3), 9, "one.txt");
  const Bytes second = gzip_member(sample_text(20000, 4), 1);
  Bytes both = first;
  append(both, second);
  auto build = build_recomp_container(both, RecompSource::Gzip);
  ASSERT_TRUE(build);
  EXPECT_EQ(build->streams, 2u);
  const auto segs = segments_of(build->bytes());
  ASSERT_EQ(segs.size(), 6u);
  const std::uint8_t tags[] = {kSegmentRaw, kSegmentDeflate, kSegmentRaw, kSegmentDeflate, kSegmentRaw, kSegmentEnd};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(segs[i].tag, tags[i]) << i;
  // Ten fixed bytes, seven of "one.txt" and its closing zero.
  EXPECT_EQ(segs[0].length, 18u);       // header with the name
  // Bytes between two kept streams form one raw segment, even though they belong to different
  // members.
  EXPECT_EQ(segs[2].length, 8u + 10u);  // trailer and the next header
  EXPECT_EQ(segs[4].length, 8u);
  EXPECT_TRUE(verify_recomp_container(build->bytes(), both));

  // A first member that does not pay (under 64 compressed bytes) hides the second.
  Bytes unpaid = gzip_member(sample_text(30, 5), 9);
  append(unpaid, second);
  EXPECT_FALSE(build_recomp_container(unpaid, RecompSource::Gzip));
}

TEST(RecompContainer, ZipWithStoredAndTinyEntries) {
  const Bytes plain = sample_text(20000, 7);
  Bytes zip = zip_local_header(0, "stored.txt", 0);
  append(zip, sample_text(500, 8));
  append(zip, zip_local_header(8, "tiny.txt", 0));
  append(zip, raw_deflate(Bytes(40, 'a'), 9));  // under 64 compressed bytes
  append(zip, zip_local_header(8, "big.txt", 0));
  append(zip, raw_deflate(plain, 6));
  append(zip, Bytes{'P', 'K', 1, 2, 0, 0, 0, 0});
  auto build = build_recomp_container(zip, RecompSource::Zip);
  ASSERT_TRUE(build);
  EXPECT_EQ(build->streams, 1u);
  const auto segs = segments_of(build->bytes());
  // The stored entry, the tiny one and the big entry's header merge into the first raw segment: a
  // stream that is not kept stays in the file's own bytes and splits nothing.
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0].tag, kSegmentRaw);
  EXPECT_EQ(segs[1].tag, kSegmentDeflate);
  EXPECT_EQ(segs[1].length, plain.size());
  EXPECT_EQ(segs[2].tag, kSegmentRaw);
  EXPECT_TRUE(verify_recomp_container(build->bytes(), zip));

  Bytes only_tiny = zip_local_header(8, "tiny.txt", 0);
  append(only_tiny, raw_deflate(Bytes(40, 'a'), 9));
  only_tiny.resize(2000, 0);
  // With no stream kept there is no container at all, rather than one made of raw bytes.
  EXPECT_FALSE(build_recomp_container(only_tiny, RecompSource::Zip));
}

TEST(RecompContainer, VerificationComparesTheBytes) {
  const Bytes gz = gzip_member(sample_text(20000, 9), 6);
  auto build = build_recomp_container(gz, RecompSource::Gzip);
  ASSERT_TRUE(build);
  EXPECT_TRUE(verify_recomp_container(build->bytes(), gz));
  Bytes other = gz;
  other[other.size() / 2] ^= 0x01;
  EXPECT_FALSE(verify_recomp_container(build->bytes(), other));
  Bytes shorter(gz.begin(), gz.end() - 1);
  // The file's size is also the walk's entry size, so one byte less makes the container run past
  // it and one byte more makes it end early.
  EXPECT_FALSE(verify_recomp_container(build->bytes(), shorter));
  Bytes longer = gz;
  longer.push_back(0);
  EXPECT_FALSE(verify_recomp_container(build->bytes(), longer));
  Bytes cut = build->bytes();
  // The file's bytes still come out complete and equal here, yet the missing end tag alone must
  // fail the check.
  cut.pop_back();  // no end tag
  EXPECT_FALSE(verify_recomp_container(cut, gz));
  EXPECT_TRUE(verify_recomp_container(*build, gz));
  EXPECT_FALSE(verify_recomp_container(*build, other));
  EXPECT_FALSE(accept_recomp_container(build_recomp_container(gz, RecompSource::Gzip), other));
  EXPECT_TRUE(accept_recomp_container(build_recomp_container(gz, RecompSource::Gzip), gz));
  EXPECT_FALSE(accept_recomp_container(std::nullopt, gz));
}

// A damaged stored container either fails to decode or decodes to bytes
// whose CRC-32 differs from the file's: never a different file that passes.
TEST(RecompContainer, FlippedBytesNeverGiveAnotherFileWithTheSameCrc) {
  const Bytes gz = gzip_member(sample_text(6000, 11), 9);
  auto build = build_recomp_container(gz, RecompSource::Gzip);
  ASSERT_TRUE(build);
  const std::uint32_t crc = crc32_of(gz);
  const Bytes c = build->bytes();
  // Samples about 300 places across heads, plain bytes and record. The lower bound of 1 keeps the
  // step from being zero for a container under 300 bytes, which would loop forever.
  for (std::size_t at = 0; at < c.size(); at += std::max<std::size_t>(1, c.size() / 300)) {
    Bytes damaged = c;
    // Flipping this bit turns a tag of 0x00, 0x01 or 0xFF into none of the three.
    damaged[at] ^= 0x10;
    const Decoded d = decode(damaged, gz.size());
    if (d.result) {
      // A decode that succeeds must show the damage in both bytes and CRC, so a flip with no
      // effect on the output fails as well.
      EXPECT_TRUE(d.bytes != gz && d.crc != crc) << "byte " << at;
    }
    EXPECT_FALSE(verify_recomp_container(damaged, gz)) << "byte " << at;
    EXPECT_EQ(QuietPanicFlag, 0);
  }
}

TEST(RecompDecode, ChecksAndTheirMessages) {
  auto raw = [](std::uint64_t length, std::uint8_t fill = 'r') {
    Bytes s = {kSegmentRaw};
    put_le<std::uint64_t>(s, length);
    s.resize(s.size() + length, fill);
    return s;
  };
  // Gives only the head, so a case can announce lengths without supplying the bytes.
  auto deflate_header = [](std::uint64_t plain, std::uint32_t record) {
    Bytes s = {kSegmentDeflate};
    put_le<std::uint64_t>(s, plain);
    put_le<std::uint32_t>(s, record);
    return s;
  };
  struct Case {
    const char* name;
    Bytes container;
    std::uint64_t size;
    const char* message;  // nullptr: decodes
  };
  Bytes two_raw = raw(3);
  append(two_raw, raw(4));
  two_raw.push_back(kSegmentEnd);
  Bytes early = raw(9);
  early.push_back(kSegmentEnd);
  Bytes too_long = raw(11);
  too_long.push_back(kSegmentEnd);
  Bytes bad_tag = raw(2);
  bad_tag.push_back(0x02);
  // No plain bytes or record follow these two heads, so the limits have to be tested on the
  // lengths alone; reading first would give the end-of-data message instead.
  Bytes big_plain = deflate_header(0x20000001, 10);
  Bytes big_record = deflate_header(10, 0x4000001);
  Bytes junk_record = deflate_header(4, 3);
  // Four plain bytes and three of record match the head, so the framing is sound and the failure
  // comes from the rebuild itself.
  append(junk_record, Bytes{'a', 'b', 'c', 'd', 0xFF, 0xFF, 0xFF});
  junk_record.push_back(kSegmentEnd);
  // Ten bytes fill the entry exactly, but reaching the size does not end the walk: it still asks
  // for another tag.
  Bytes no_end = raw(10);
  const Case cases[] = {
      {"two raw", two_raw, 7, nullptr},
      {"empty", Bytes{kSegmentEnd}, 0, nullptr},
      {"early end", early, 10, "Deflate data has the wrong length"},
      {"raw too long", too_long, 10, "Deflate segment is longer than the file"},
      {"tag 2", bad_tag, 10, "unknown Deflate segment type"},
      {"plain limit", big_plain, 10, "Deflate segment exceeds the limits"},
      {"record limit", big_record, 10, "Deflate segment exceeds the limits"},
      {"no end", no_end, 10, "failed to fill whole buffer"},
  };
  for (const Case& c : cases) {
    const Decoded d = decode(c.container, c.size);
    if (c.message == nullptr) {
      EXPECT_TRUE(d.result) << c.name;
      EXPECT_EQ(d.bytes.size(), c.size) << c.name;
    } else {
      ASSERT_FALSE(d.result) << c.name;
      EXPECT_EQ(d.result.error().message(), c.message) << c.name;
    }
  }
  // A raw segment that is too long writes nothing before failing.
  EXPECT_TRUE(decode(too_long, 10).bytes.empty());

  const Decoded junk = decode(junk_record, 100);
  ASSERT_FALSE(junk.result);
  // Only the opening is compared; the cause in the brackets is left open.
  EXPECT_TRUE(junk.result.error().message().starts_with("cannot rebuild a Deflate stream ("))
      << junk.result.error().message();
  EXPECT_EQ(QuietPanicFlag, 0);
}

// A stream whose plain bytes do not fit in the budget is still decoded:
// they wait in a temporary file until the record after them is read. A
// build under a bound too small for the stream leaves it out.
TEST(RecompDecode, PlainBytesLargerThanTheBudgetAreSetAside) {
  const Bytes plain = sample_text(3 << 20, 13);
  const Bytes gz = gzip_member(plain, 6);
  auto build = build_recomp_container(gz, RecompSource::Gzip);
  ASSERT_TRUE(build);
  RecompBudget& budget = recomp_budget();
  const std::uint64_t saved = budget.capacity();
  // Lowered only after the build, so that the 3 MiB of plain bytes exceed the 1 MiB bound during
  // decoding and not before. The bound belongs to the whole process and is put back at the end.
  budget.set_capacity(1 << 20);
  // Clears the peak left by earlier work, which could otherwise exceed the new bound and fail the
  // check below.
  budget.reset_peak();
  const Decoded d = decode(build->bytes(), gz.size());
  ASSERT_TRUE(d.result) << d.result.error().message();
  EXPECT_EQ(d.bytes, gz);
  EXPECT_LE(budget.peak(), 1u << 20);
  EXPECT_EQ(budget.in_use(), 0u);

  auto lease = budget.acquire(gz.size());
  ASSERT_TRUE(lease);
  const ChargedBuild tight = build_recomp_container(gz, RecompSource::Gzip, *lease);
  EXPECT_FALSE(tight.build);
  // The stream is dropped for being too large, not because the build gave way to another lease.
  EXPECT_FALSE(tight.gave_way);
  // A build that tried to grow its lease must leave it at the charge it came with.
  EXPECT_EQ(lease->bytes(), gz.size());
  lease.reset();
  budget.set_capacity(saved);
}

// Workers build and verify containers at the same time, each with its own
// engine state; every result equals the one made alone.
TEST(RecompContainer, BuildsOnSeveralThreadsAgreeWithOneThread) {
  std::vector<Bytes> files;
  // Seeds 20 to 23 and levels 1, 3, 5 and 7 make each file different, so results mixed up between
  // threads would show.
  for (unsigned i = 0; i < 4; ++i) files.push_back(gzip_member(sample_text(30000, 20 + i), 1 + 2 * static_cast<int>(i)));
  std::vector<Bytes> alone;
  for (const Bytes& f : files) alone.push_back(build_recomp_container(f, RecompSource::Gzip)->bytes());
  // Sized before the threads start: each writes only its own slot, so no lock is needed and the
  // vector never reallocates under them.
  std::vector<std::optional<RecompBuild>> together(files.size());
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The index is copied because the loop changes it while workers run; the vectors are shared by
    // reference and outlive the join.
    workers.emplace_back([&, i] {
      auto lease = recomp_budget().acquire(files[i].size());
      // A failed assertion leaves only this lambda. The slot then stays empty, which the loop
      // after the join reports.
      ASSERT_TRUE(lease);
      ChargedBuild charged = build_recomp_container(files[i], RecompSource::Gzip, *lease);
      EXPECT_FALSE(charged.gave_way);
      together[i] = accept_recomp_container(std::move(charged.build), files[i]);
      EXPECT_EQ(QuietPanicFlag, 0);
    });
  }
  for (auto& w : workers) w.join();
  for (std::size_t i = 0; i < files.size(); ++i) {
    ASSERT_TRUE(together[i]) << i;
    EXPECT_EQ(together[i]->bytes(), alone[i]) << i;
  }
  // Leases ended with their workers, so nothing is charged although the accepted builds are still
  // held.
  EXPECT_EQ(recomp_budget().in_use(), 0u);
}

// Leases are granted in the order asked and only while they fit; a lease
// larger than the bound is refused at once.
TEST(RecompBudget, LeasesWaitTheirTurnAndNeverPassTheBound) {
  RecompBudget budget(1000);
  // Waiting could never help a request above the whole bound, so it must return empty instead of
  // blocking.
  EXPECT_FALSE(budget.acquire(1001));
  auto first = budget.acquire(900);
  ASSERT_TRUE(first);
  std::atomic<bool> second_granted{false};
  std::thread second([&] {
    // 900 + 200 passes 1000, so this call blocks until the first lease shrinks to 700, when 700 +
    // 200 = 900 fits.
    auto lease = budget.acquire(200);
    second_granted = lease.has_value();
  });
  // Gives the thread time to reach its request. If it starts late the next check still holds, so a
  // slow machine causes no false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(second_granted.load());
  EXPECT_EQ(first->resize(2000), RecompBudget::Growth::TooLarge);
  EXPECT_EQ(first->resize(700), RecompBudget::Growth::Granted);  // shrinking lets the second in
  // Joined before the first lease is released, which shows that shrinking it was enough.
  second.join();
  EXPECT_TRUE(second_granted.load());
  first.reset();
  EXPECT_EQ(budget.in_use(), 0u);
  // The first lease alone reached 900, and 700 + 200 only equals it.
  EXPECT_EQ(budget.peak(), 900u);
}

// Two leases that both need to grow: the younger gives way, the older
// waits for what the younger gives back, and nothing passes the bound.
TEST(RecompBudget, TheYoungerOfTwoGrowingLeasesGivesWay) {
  RecompBudget budget(1000);
  auto older = budget.acquire(400);
  auto younger = budget.acquire(400);
  ASSERT_TRUE(older && younger);
  std::atomic<bool> older_granted{false};
  // 700 beside the younger lease's 400 makes 1100, so the older one waits inside resize().
  std::thread grower([&] { older_granted = older->resize(700) == RecompBudget::Growth::Granted; });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // 400 + 650 = 1050 does not fit either. If both waited, neither would release anything, so the
  // younger is told to yield at once.
  EXPECT_EQ(younger->resize(650), RecompBudget::Growth::Yield);
  // Yield frees nothing by itself; dropping the lease returns its 400 and lets the older reach
  // 700.
  younger.reset();
  grower.join();
  EXPECT_TRUE(older_granted.load());
  EXPECT_LE(budget.peak(), 1000u);
}

TEST(RecompBudget, DefaultBoundIsAnEighthOfMemoryAndAtMostFourGiB) {
  constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
  EXPECT_EQ(default_recomp_bound(8 * GiB), GiB);
  EXPECT_EQ(default_recomp_bound(24 * GiB), 3 * GiB);
  // An eighth would be 8 GiB, which the upper limit cuts to 4.
  EXPECT_EQ(default_recomp_bound(64 * GiB), 4 * GiB);
  // A memory size of 0 gives 1 GiB rather than a bound of zero, under which no lease of any size
  // would fit.
  EXPECT_EQ(default_recomp_bound(0), GiB);
}

}  // namespace
}  // namespace quobra
