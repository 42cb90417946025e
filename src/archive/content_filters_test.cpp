// The adder's per-file decision and the entry encodings it writes: media
// filter, recompressed container, or a candidate stored plain from memory.
#include <zlib.h>

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "adders/content_filters.h"
#include "media/media_test_support.h"
#include "qob_archive/entry_decoder.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

using testing_support::Bytes;
using testing_support::VectorReader;
using testing_support::VectorWriter;

// Builds a mono 16-bit WAV at 44,100 Hz: a 44-byte header, then a sine with noise of -3 to 3 added
// to each sample. The fixed seed gives the same bytes on each run. The RIFF length stays 0, while
// the data length is the true one, frames * 2.
Bytes sine_wav(std::uint32_t frames) {
  Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
  put_le<std::uint32_t>(b, 44100);
  put_le<std::uint32_t>(b, 88200);
  put_le<std::uint16_t>(b, 2);
  put_le<std::uint16_t>(b, 16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put_le<std::uint32_t>(b, frames * 2);
  std::mt19937 rng(5);
  for (std::uint32_t i = 0; i < frames; ++i)
    put_le<std::uint16_t>(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(
                                 9000 * std::sin(i * 0.02) + static_cast<int>(rng() % 7) - 3)));
  return b;
}

// Makes a gzip file of at least n bytes of text before compression. The line numbers jump about
// (0, 919, 838, ...) but repeat after 1,000 lines, so the text compresses well without being one
// repeated line.
Bytes gzip_of_text(std::size_t n) {
  Bytes plain;
  for (std::size_t i = 0; plain.size() < n; ++i) {
    const std::string line = "line " + std::to_string(i * 7919 % 1000) + " of the archive's own words\n";
    plain.insert(plain.end(), line.begin(), line.end());
  }
  z_stream z{};
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer in place of its
  // own.
  deflateInit2(&z, 9, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, plain.size()) + 64);
  z.next_in = plain.data();
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // One call with Z_FINISH is enough because the output has room for the deflateBound size;
  // total_out then gives the real length.
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// What one call of the encoder left behind: its answer, the outcome it filled in and the bytes it
// wrote.
struct Encoded {
  std::expected<bool, CommandError> used;
  EntryOutcome outcome;
  Bytes bytes;
};

// Runs the encoder on a file held in memory. The size is passed apart from the bytes, so a test
// can claim more than the source holds.
Encoded encode(const Bytes& file, std::uint64_t size, const JobOptions& options = {},
               EncodeFlags flags = {true, true}) {
  AddEntry entry{"/src/f.bin", "dir/f.bin", 7, size, 0644, false};
  MemorySourceFile source(file);
  VectorWriter out;
  Encoded e{false, {}, {}};
  e.used = encode_with_content_filters(out, entry, options, flags, source, size, e.outcome);
  e.bytes = std::move(out.bytes);
  return e;
}

// Reads back the record written by the encoder and decodes its data.
Bytes decode_record(const Bytes& stored, std::uint8_t& type, std::uint32_t& stored_crc) {
  std::size_t at = 0;
  type = stored[at++];
  const std::uint16_t name_length = get_le<std::uint16_t>(std::span(stored).subspan(at));
  // Skips the name length, the name, the time and the mode. With the 9-byte name "dir/f.bin" that
  // is 2 + 9 + 8 + 4 = 23 bytes, which moves from offset 1 to the size at 24.
  at += 2 + name_length + 8 + 4;
  EntryRecord record;
  record.name = "dir/f.bin";
  record.size = get_le<std::uint64_t>(std::span(stored).subspan(at));
  at += 8;
  // A filtered record has three more bytes, for kind, method and parameter count, followed by the
  // parameters themselves.
  if (type == 3) {
    const std::uint8_t n = stored[at + 2];
    record.filter = EntryFilter{stored[at], stored[at + 1], Bytes(stored.begin() + at + 3, stored.begin() + at + 3 + n)};
    at += 3 + n;
  }
  const Bytes rest(stored.begin() + static_cast<std::ptrdiff_t>(at), stored.end());
  VectorReader payload(rest);
  VectorWriter out;
  Bytes buffer(262144);
  // The decoder stops in front of the stored CRC-32, so the last four bytes of rest are compared
  // here by hand.
  auto crc = extract_entry_data(payload, record, out, buffer);
  EXPECT_TRUE(crc) << (crc ? "" : crc.error().message);
  stored_crc = get_le<std::uint32_t>(std::span(rest).subspan(rest.size() - 4));
  if (crc) {
    EXPECT_EQ(*crc, stored_crc);
  }
  return out.bytes;
}

TEST(ContentFilters, GzipFileIsRecompressedAndRebuilt) {
  const Bytes gz = gzip_of_text(60000);
  // The counters are global and other tests move them too, so only the differences are checked.
  const std::uint64_t done_before = BYTES_DONE.load(), files_before = FILES_DONE.load();
  const Encoded e = encode(gz, gz.size());
  ASSERT_TRUE(e.used && *e.used);
  EXPECT_TRUE(e.outcome.recompressed);
  EXPECT_EQ(e.outcome.progress_line, "Adding    dir/f.bin   [GZIP 1 stream recompressed]");
  EXPECT_EQ(BYTES_DONE.load() - done_before, gz.size());
  EXPECT_EQ(FILES_DONE.load() - files_before, 1u);
  // Type, name length, 9-byte name, time, mode and size make 32 bytes. The filter bytes after them
  // are kind 3, method 2 and no parameters.
  const std::size_t header = 1 + 2 + 9 + 8 + 4 + 8;
  EXPECT_EQ(Bytes(e.bytes.begin() + header, e.bytes.begin() + header + 3), (Bytes{3, 2, 0}));
  std::uint8_t type = 0;
  std::uint32_t crc = 0;
  EXPECT_EQ(decode_record(e.bytes, type, crc), gz);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(crc, crc32_of(gz));
}

// The file has a ZIP signature, but random bytes follow it. The encoder still answers true, as it
// has written the whole record itself, with type 1 and no filter; a caller that stored the file
// again would add it twice.
TEST(ContentFilters, CandidateWithoutStreamsIsStoredPlainFromMemory) {
  Bytes zip = {'P', 'K', 3, 4};
  std::mt19937 rng(1);
  while (zip.size() < 3000) zip.push_back(static_cast<std::uint8_t>(rng()));
  JobOptions quiet;
  quiet.quiet = true;
  const Encoded e = encode(zip, zip.size(), quiet);
  ASSERT_TRUE(e.used && *e.used);
  EXPECT_FALSE(e.outcome.recompressed);
  EXPECT_EQ(e.outcome.progress_line, "");
  std::uint8_t type = 0;
  std::uint32_t crc = 0;
  EXPECT_EQ(decode_record(e.bytes, type, crc), zip);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(crc, crc32_of(zip));

  const Encoded loud = encode(zip, zip.size());
  EXPECT_EQ(loud.outcome.progress_line, "Adding    dir/f.bin");
}

// An answer of false leaves the file to the caller, so not one byte may have been written by then:
// part of a record in the output would spoil the archive.
TEST(ContentFilters, WhenTheCallerStoresTheFileItself) {
  const Bytes gz = gzip_of_text(60000);
  struct Case {
    const char* what;
    Bytes file;
    EncodeFlags flags;
  };
  const Case cases[] = {
      {"1,023-byte ZIP", Bytes(1023, 'P'), {true, true}},
      {"not a container", Bytes(5000, 'a'), {true, true}},
      {"recompression off", gz, {true, false}},
      {"filters off", sine_wav(20000), {false, false}},
  };
  for (Case c : cases) {
    // Puts the ZIP signature behind the 'P' that is already there. The 3,000-byte candidate above
    // is accepted with the same signature, so it is the length that turns this one away.
    if (c.file.size() == 1023) c.file[1] = 'K', c.file[2] = 3, c.file[3] = 4;
    const Encoded e = encode(c.file, c.file.size(), {}, c.flags);
    ASSERT_TRUE(e.used) << c.what;
    EXPECT_FALSE(*e.used) << c.what;
    EXPECT_TRUE(e.bytes.empty()) << c.what;
  }
}

TEST(ContentFilters, ShrunkCandidateStopsTheAdd) {
  const Bytes gz = gzip_of_text(60000);
  // Claims ten bytes more than the source can give, as if the file had been cut after it was
  // listed. The record's size could not be kept, so this is an error and not an answer of false.
  const Encoded e = encode(gz, gz.size() + 10);
  ASSERT_FALSE(e.used);
  EXPECT_EQ(e.used.error().kind, CommandErrorKind::Fatal);
  EXPECT_EQ(e.used.error().message,
            "'/src/f.bin' became shorter while it was being archived; aborting (archive not created).");
}

TEST(ContentFilters, AudioGoesThroughTheMediaFilter) {
  const Bytes wav = sine_wav(30000);
  const Encoded e = encode(wav, wav.size());
  ASSERT_TRUE(e.used && *e.used);
  EXPECT_TRUE(e.outcome.media_filtered);
  EXPECT_EQ(e.outcome.progress_line, "Adding    dir/f.bin   [WAV NAC]");
  std::uint8_t type = 0;
  std::uint32_t crc = 0;
  EXPECT_EQ(decode_record(e.bytes, type, crc), wav);
  EXPECT_EQ(type, 3);

  // Forced on, without a trial, on audio that does not shrink.
  Bytes noise = sine_wav(30000);
  std::mt19937 rng(9);
  // Starts behind the 44-byte header, so the file is still recognised as WAV while its samples
  // become noise.
  for (std::size_t i = 44; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(rng());
  JobOptions always;
  always.filter_mode = FilterMode::Always;
  const Encoded forced = encode(noise, noise.size(), always);
  ASSERT_TRUE(forced.used && *forced.used);
  EXPECT_EQ(forced.outcome.progress_line, "Adding    dir/f.bin   [WAV NAC]");
  EXPECT_EQ(decode_record(forced.bytes, type, crc), noise);
  // With the default options the same noise is turned down, so it is the forced mode alone that
  // made the filter run above.
  const Encoded tried = encode(noise, noise.size());
  ASSERT_TRUE(tried.used);
  EXPECT_FALSE(*tried.used) << "noise does not pay";
}

}  // namespace
}  // namespace quobra
