// Decoding of filtered records as extraction, testing and printing see it:
// the dispatch on the filter kind, the Deflate-recompression parameters and
// the closing checks, with their messages.
#include <gtest/gtest.h>

#include <atomic>

#include "engine/block_reader.h"
#include "media/filter_frame_writer.h"
#include "media/media_test_support.h"
#include "qob_archive/entry_decoder.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {

using testing_support::Bytes;
using testing_support::VectorReader;
using testing_support::VectorWriter;

// Wraps content in filter frames and closes them, giving the stored form that the decoder reads.
Bytes frames_of(const Bytes& content) {
  VectorWriter sink;
  FilterFrameWriter frames(sink);
  EXPECT_TRUE(write_filter_frames(frames, content));
  EXPECT_TRUE(finish_filter_frames(frames));
  return sink.bytes;
}

// A container of one raw segment holding `file`.
Bytes raw_container(const Bytes& file) {
  // The layout is a 0x00 tag, an 8-byte length, the file's bytes and 0xFF as the end mark. An
  // 8-byte file gives 1 + 8 + 8 + 1 = 18 bytes.
  Bytes c = {0x00};
  put_le<std::uint64_t>(c, file.size());
  c.insert(c.end(), file.begin(), file.end());
  c.push_back(0xFF);
  return c;
}

// Makes a filtered record by hand, so that tests can combine kinds, methods, parameters and sizes
// that an encoder would not write.
EntryRecord record_of(std::uint8_t kind, std::uint8_t method, Bytes params, std::uint64_t size) {
  EntryRecord r;
  r.name = "doc.odt";
  r.size = size;
  r.filter = EntryFilter{kind, method, std::move(params)};
  return r;
}

std::expected<std::uint32_t, CommandError> decode(const EntryRecord& record, const Bytes& stored, ByteWriter& out) {
  VectorReader payload(stored, 333);
  Bytes buffer(262144);
  return extract_entry_data(payload, record, out, buffer);
}

// Kind 3 with method 2 and no parameters is the one accepted form of a recompressed record. The
// CRC-32 is checked against the file and not against the container or frames.
TEST(EntryDecoding, RecompressedRecordGivesTheFileAndItsCrc) {
  const Bytes file = {'P', 'K', 3, 4, 'd', 'a', 't', 'a'};
  VectorWriter out;
  auto crc = decode(record_of(3, 2, {}, file.size()), frames_of(raw_container(file)), out);
  ASSERT_TRUE(crc) << crc.error().message;
  EXPECT_EQ(*crc, crc32_of(file));
  EXPECT_EQ(out.bytes, file);
}

TEST(EntryDecoding, FilteredRecordFailuresAndTheirMessages) {
  const Bytes file(100, 'x');
  const Bytes good = frames_of(raw_container(file));
  // Cuts the frames and not the container inside them, so the reader runs out of stored bytes
  // before the frames are closed.
  Bytes truncated(good.begin(), good.end() - 10);
  Bytes with_extra = raw_container(file);
  // The byte goes behind the container's end mark but inside the frames. The container decodes to
  // the right 100 bytes, and only the closing check can notice what is left over.
  with_extra.push_back('z');
  with_extra = frames_of(with_extra);
  Bytes audio_params(19, 0);
  audio_params[16] = 9;  // channels out of range
  struct Case {
    const char* what;
    EntryRecord record;
    Bytes stored;
    CommandErrorKind kind;
    std::string message;
  };
  // The rows up to "size one more" share the same good frames, so the fault lies in the record
  // alone. The last two keep a good record and spoil the data. The leftover byte is the one fault
  // reported without the media context, because the closing check words its own message.
  const Case cases[] = {
      {"old test-build container", record_of(3, 1, {}, 100), good, CommandErrorKind::Damaged,
       "Reading media data: this office/PDF file was compressed by a quobra 1.2-1.3 test build; extract it with "
       "quobra 1.3.1"},
      {"parameters present", record_of(3, 2, {1}, 100), good, CommandErrorKind::Damaged,
       "Reading media data: invalid Deflate filter parameters"},
      {"unknown method", record_of(3, 3, {}, 100), good, CommandErrorKind::Damaged,
       "Reading media data: invalid Deflate filter parameters"},
      {"unknown kind", record_of(4, 1, {}, 100), good, CommandErrorKind::Damaged,
       "Reading media data: unknown media filter (archive made by a newer quobra?)"},
      {"audio parameters", record_of(1, 1, audio_params, 100), good, CommandErrorKind::Damaged,
       "Reading media data: invalid audio parameters"},
      {"size one more", record_of(3, 2, {}, 101), good, CommandErrorKind::Damaged,
       "Reading media data: Deflate data has the wrong length"},
      {"extra data", record_of(3, 2, {}, 100), with_extra,
       CommandErrorKind::Damaged, "Archive is damaged (extra data after 'doc.odt')."},
      {"truncated", record_of(3, 2, {}, 100), truncated, CommandErrorKind::Damaged,
       "Reading media data: unexpected end of archive (file truncated?)"},
  };
  for (const Case& c : cases) {
    VectorWriter out;
    auto got = decode(c.record, c.stored, out);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().kind, c.kind) << c.what;
    EXPECT_EQ(got.error().message, c.message) << c.what;
  }
}

// The output is written from inside the decoder, so its failure carries the media context and not
// the "Write error" of a plain record. It must still be Fatal: although the context starts with
// "Reading", a failed write does not mean a damaged archive.
TEST(EntryDecoding, FailedWriteOfAFilteredRecordIsAMediaDataError) {
  const Bytes file(5000, 'y');
  VectorWriter out;
  out.fail_beyond(100);
  auto got = decode(record_of(3, 2, {}, file.size()), frames_of(raw_container(file)), out);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().message.starts_with("Reading media data: ")) << got.error().message;
  EXPECT_EQ(got.error().kind, CommandErrorKind::Fatal);
}

// Sets the flag once the first piece of the entry was written, as a user
// pressing Cancel in the middle of a large file.
class CancelAfterFirstPiece final : public ByteWriter {
 public:
  explicit CancelAfterFirstPiece(std::atomic<bool>& flag) : flag_(flag) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    written += data.size();
    flag_.store(true);
    return {};
  }
  // Counts the bytes taken, which shows how far decoding went after the flag was set.
  std::uint64_t written = 0;

 private:
  std::atomic<bool>& flag_;
};

TEST(EntryDecoding, CancelInsideAnEntryStopsItWithTheCancelledOutcome) {
  // 8 MiB is 32 pieces of 262,144 bytes, enough to tell an early stop from a run to the end.
  const Bytes file(8u << 20, 0x5A);
  EntryRecord plain;
  plain.name = "big.bin";
  plain.size = file.size();
  struct Case {
    const char* what;
    EntryRecord record;
    Bytes stored;
  };
  // The two records take different paths through extract_entry_data: the plain copy loop and the
  // frame reader. Both have to pass the cancel on.
  const Case cases[] = {
      {"plain record", plain, file},
      {"recompressed record", record_of(3, 2, {}, file.size()), frames_of(raw_container(file))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the reader that watches it, so it is destroyed after it. Each case needs a
    // fresh flag, as the first one leaves it set.
    std::atomic<bool> cancel{false};
    auto payload = BlockReader::create(std::make_unique<SpanReader>(c.stored), PayloadEngine::Stored);
    ASSERT_TRUE(payload);
    (*payload)->stop_when(cancel);
    CancelAfterFirstPiece out(cancel);
    Bytes buffer(262144);
    auto got = extract_entry_data(**payload, c.record, out, buffer);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, CommandErrorKind::Fatal);
    // The bare text shows that neither path put its own context in front of a cancel, although
    // both wrap their read errors.
    EXPECT_EQ(got.error().message, "Cancelled.");
    // Stopped within a piece or two of 256 KiB, not at the end of 8 MiB.
    EXPECT_LE(out.written, 2u * 262144);
  }
}

}  // namespace
}  // namespace quobra
