/*
 * Tests the encrypted chunk stream from both ends. A stream is a row of frames, each a 4-byte
 * big-endian length and then up to 65536 bytes of ciphertext with a 16-byte tag; the nonce joins
 * the prefix, a chunk counter and a last flag, and the archive header is authenticated with each
 * chunk. Most tests seal a patterned payload with seal, change the bytes or the keys, and read it
 * back with open_all. Others call libsodium directly or rebuild the stream in Python, so that
 * writer and reader are not checked merely against each other.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <numeric>

#include "crypto/decrypting_reader.h"
#include "crypto/encrypting_writer.h"
#include "crypto/python_oracle.h"
#include "job/command_error.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {


// Fixed inputs that make each stream reproducible. Key and prefix bytes count up from different
// starts, so bytes that are mixed up or out of order change the result. Tests copy the fixture and
// flip one bit to get a near miss.
struct Fixture {
  std::array<std::uint8_t, kKeySize> key{};
  NoncePrefix prefix{};
  std::vector<std::uint8_t> header{'Q', 'O', 'B', 0x03, 0x01, 0x00, 0x00};
  Fixture() {
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x40 + i);
    for (std::size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
};

// The shift by 9 adds one every 512 bytes, so the pattern does not simply repeat every 256: byte 0
// is 0, byte 512 is 1 and byte 65536 is 128. The first two chunks therefore differ, which the swap
// test relies on.
std::vector<std::uint8_t> payload_of(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>((i * 131 + (i >> 9)) & 0xFF);
  return data;
}

// Writes the payload in pieces of `piece` bytes and finishes.
std::vector<std::uint8_t> seal(const Fixture& f, std::span<const std::uint8_t> payload,
                               std::size_t piece = SIZE_MAX) {
  VectorWriter out;
  EncryptingWriter writer(out, f.key, f.prefix, f.header);
  // An empty payload skips the loop, and finish alone must then produce the one empty chunk.
  for (std::size_t pos = 0; pos < payload.size();) {
    std::size_t n = std::min(piece, payload.size() - pos);
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(writer.write_all(payload.subspan(pos, n)));
    pos += n;
  }
  EXPECT_TRUE(writer.finish());
  return out.bytes;
}

// Reads everything through a DecryptingReader, in reads of `read_size`.
IoResult<std::vector<std::uint8_t>> open_all(const Fixture& f, std::span<const std::uint8_t> stream,
                                             std::size_t step = SIZE_MAX, std::size_t read_size = 70000) {
  // `step` caps how much the input hands over at once, while `read_size` sets how much plaintext
  // is asked for; the two exercise separate buffering in the reader.
  SpanReader input(stream, step);
  DecryptingReader reader(input, f.key, f.prefix, f.header);
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> buffer(read_size);
  for (;;) {
    auto n = reader.read(buffer);
    // Plaintext from earlier chunks is dropped on an error, so a result with a value means the
    // whole stream authenticated.
    if (!n) return io_fail(n.error());
    if (*n == 0) return plain;
    plain.insert(plain.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

// Walks the frames by their length fields without decrypting. It is meant for streams that seal
// made: it does not check that a body is complete, and ignores a tail shorter than 4 bytes.
std::vector<std::uint32_t> chunk_lengths(std::span<const std::uint8_t> stream) {
  std::vector<std::uint32_t> lengths;
  for (std::size_t pos = 0; pos + 4 <= stream.size();) {
    lengths.push_back(get_u32_be(stream.data() + pos));
    pos += 4 + lengths.back();
  }
  return lengths;
}

// Each length is the plaintext size plus the 16-byte tag. A payload of 65537 gives one full chunk
// of 65552 and one of 1 + 16 = 17. A payload of exactly 65536 must stay one chunk, so the writer
// has to hold a full chunk back until it knows whether more follows.
TEST(ChunkStream, ChunkLengthsFollowThePayloadSize) {
  struct Case {
    std::size_t payload;
    std::vector<std::uint32_t> lengths;
  };
  const Case cases[] = {
      {0, {16}},
      {1, {17}},
      {65535, {65551}},
      {65536, {65552}},          // a full last chunk, not a full chunk plus an empty one
      {65537, {65552, 17}},
      {131072, {65552, 65552}},
      {131073, {65552, 65552, 17}},
  };
  Fixture f;
  for (const auto& c : cases) {
    auto payload = payload_of(c.payload);
    auto stream = seal(f, payload);
    EXPECT_EQ(chunk_lengths(stream), c.lengths) << c.payload;
    // The sum catches stray bytes that chunk_lengths would pass over. For 65537 it is 4 + 65552 +
    // 4 + 17 = 65577.
    std::size_t total = 0;
    for (auto l : c.lengths) total += 4 + l;
    EXPECT_EQ(stream.size(), total) << c.payload;
    auto back = open_all(f, stream);
    ASSERT_TRUE(back) << c.payload << ": " << back.error().message();
    EXPECT_EQ(*back, payload) << c.payload;
  }
}

TEST(ChunkStream, OnlyTheLastChunkCarriesTheLastFlag) {
  // Open every chunk by hand with libsodium: chunk i must open with nonce
  // (prefix, i, last) and with no other flag.
  Fixture f;
  // These give one, two and four chunks; 200000 is three full ones and 3392 bytes. With 65536 the
  // first chunk is also the last.
  for (std::size_t size : {65536u, 65537u, 200000u}) {
    auto stream = seal(f, payload_of(size));
    auto lengths = chunk_lengths(stream);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const bool last = i + 1 == lengths.size();
      const std::uint8_t* cipher = stream.data() + pos + 4;
      std::vector<std::uint8_t> plain(lengths[i]);
      for (bool flag : {false, true}) {
        // The flag is part of the nonce, so trying the wrong one must make the tag check fail,
        // although key, counter and header are right.
        Nonce nonce = chunk_nonce(f.prefix, static_cast<std::uint32_t>(i), flag);
        int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), nullptr, nullptr, cipher, lengths[i],
                                                            f.header.data(), f.header.size(), nonce.data(),
                                                            f.key.data());
        EXPECT_EQ(rc == 0, flag == last) << "size " << size << " chunk " << i << " flag " << flag;
      }
      // Steps over the length field and the body to the next frame.
      pos += 4 + lengths[i];
    }
  }
}

// 140000 bytes make three chunks. Pieces of 1 and 7 bytes fill a chunk through many writes, 65536
// meets the boundary exactly, and 65537 crosses it within one write.
TEST(ChunkStream, OutputDoesNotDependOnHowWritesAreCut) {
  Fixture f;
  auto payload = payload_of(140000);
  auto whole = seal(f, payload);
  for (std::size_t piece : {1u, 7u, 4096u, 65536u, 65537u})
    EXPECT_EQ(seal(f, payload, piece), whole) << piece;
  // Short reads of the input and small reads of the plaintext too.
  for (std::size_t step : {1u, 3u, 5000u}) {
    // With a step of 1 even the 4-byte length arrives in separate reads, and reads of 1000 bytes
    // make the reader keep the rest of an opened chunk between calls.
    auto back = open_all(f, whole, step, 1000);
    ASSERT_TRUE(back) << step;
    EXPECT_EQ(*back, payload);
  }
}

// The ways a read may fail. Empty means no input at all, Truncated an end inside a length field,
// Eof an end inside a chunk body, BadSize a length outside 16 to 65552, and Auth a chunk whose tag
// does not match.
enum class Expect { Auth, Truncated, Empty, BadSize, Eof };

// A fatal assertion here leaves only this helper, not the calling test, so the remaining cases
// still run.
void expect_failure(const IoResult<std::vector<std::uint8_t>>& result, Expect expect, const std::string& label) {
  ASSERT_FALSE(result) << label << ": read without error";
  const IoError& e = result.error();
  switch (expect) {
    case Expect::Auth:
      EXPECT_TRUE(e.is_authentication_failure()) << label << ": " << e.message();
      // Checks the wrapped form too, since that is where an authentication failure becomes the
      // wrong-password message and kind.
      EXPECT_EQ(wrap_io_error(e, "Reading archive").message, kWrongPasswordMessage) << label;
      EXPECT_EQ(wrap_io_error(e, "Reading archive").kind, CommandErrorKind::Password) << label;
      break;
    case Expect::Truncated:
      EXPECT_EQ(e.kind(), IoErrorKind::UnexpectedEof) << label;
      EXPECT_EQ(e.message(), "truncated chunk header") << label;
      break;
    case Expect::Empty:
      EXPECT_EQ(e.kind(), IoErrorKind::UnexpectedEof) << label;
      EXPECT_EQ(e.message(), "encrypted stream is empty or truncated") << label;
      break;
    case Expect::BadSize:
      EXPECT_EQ(e.kind(), IoErrorKind::InvalidData) << label;
      EXPECT_EQ(e.message(), "invalid encrypted chunk size") << label;
      break;
    case Expect::Eof:
      EXPECT_EQ(e.kind(), IoErrorKind::UnexpectedEof) << label;
      EXPECT_FALSE(e.is_authentication_failure()) << label;
      break;
  }
}

// A three-chunk stream: 65,552 + 65,552 + 18,912 bytes of ciphertext.
constexpr std::size_t kThreeChunks = 150000;
// The size of a full frame, 4 + 65552 = 65556. In the three-chunk stream the second frame starts
// at this offset and the last one at 131112.
constexpr std::size_t kChunk = 4 + kMaxChunkCipherSize;

TEST(ChunkStream, EveryTamperedRegionFailsAuthentication) {
  Fixture f;
  const auto stream = seal(f, payload_of(kThreeChunks));
  struct Case {
    const char* region;
    std::size_t offset;
  };
  // The last chunk holds 18928 bytes of plaintext, so its length field is 18944, or 0x4A00.
  // Flipping 0x01 or 0x80 in the low byte gives 18945 or 19072; both reach past the end of the
  // stream, which is why that case may end early instead of failing authentication.
  const Case cases[] = {
      {"first chunk, first ciphertext byte", 4},
      {"first chunk, its tag", kChunk - 1},
      {"middle chunk, body", kChunk + 4 + 30000},
      {"last chunk, first byte", 2 * kChunk + 4},
      {"last chunk, tag", stream.size() - 1},
      {"last chunk, length low byte", 2 * kChunk + 3},  // shorter or longer last chunk
  };
  for (const auto& c : cases) {
    // Flips the lowest and the highest bit of the byte in turn, each on a fresh copy of the
    // stream.
    for (std::uint8_t mask : {0x01, 0x80}) {
      auto bad = stream;
      bad[c.offset] ^= mask;
      auto result = open_all(f, bad);
      // Must come before error(), which may not be called on a result that holds a value.
      ASSERT_FALSE(result) << c.region;
      // A changed length may also show as an early end; anything but success
      // and anything but data.
      if (result.error().kind() != IoErrorKind::UnexpectedEof) expect_failure(result, Expect::Auth, c.region);
    }
  }
}

// The framing stays valid in these cases, so the lengths alone reveal nothing and the tag check
// has to refuse the stream.
TEST(ChunkStream, WrongKeyHeaderOrOrderFailsAuthentication) {
  Fixture f;
  const auto stream = seal(f, payload_of(kThreeChunks));
  {
    Fixture other = f;
    other.key[31] ^= 1;
    expect_failure(open_all(other, stream), Expect::Auth, "wrong key");
  }
  {
    Fixture other = f;
    // The header is not in the chunk stream itself; the change is noticed because each tag also
    // covers the header.
    other.header[5] ^= 1;  // for example a changed legal statement
    expect_failure(open_all(other, stream), Expect::Auth, "changed header");
  }
  {
    Fixture other = f;
    other.prefix[0] ^= 1;
    expect_failure(open_all(other, stream), Expect::Auth, "changed nonce prefix");
  }
  {
    auto swapped = stream;  // the two full chunks change places
    // Both frames have the same size, so the swap leaves every length in place. The chunk sealed
    // with counter 1 is now opened with counter 0 and fails.
    std::swap_ranges(swapped.begin(), swapped.begin() + kChunk, swapped.begin() + kChunk);
    expect_failure(open_all(f, swapped), Expect::Auth, "swapped chunks");
  }
  {
    // The first chunk dropped: the second now arrives with counter 0.
    std::vector<std::uint8_t> dropped(stream.begin() + kChunk, stream.end());
    expect_failure(open_all(f, dropped), Expect::Auth, "dropped chunk");
  }
}

// The reader has to know whether a chunk is the last before it can build the nonce, so it looks
// for another length field after the body. What it finds there decides which error a cut or an
// addition gives.
TEST(ChunkStream, CutsAndAppendedBytesAreDetected) {
  Fixture f;
  const auto stream = seal(f, payload_of(kThreeChunks));
  struct Case {
    const char* label;
    std::size_t keep;  // bytes of the stream kept
    std::vector<std::uint8_t> appended;
    Expect expect;
  };
  // Cut right after the first chunk, the stream ends where that chunk, sealed without the last
  // flag, is taken for the last: Auth. One to three appended bytes are an incomplete length field:
  // Truncated. Four appended bytes are a full length, so the true last chunk is opened as an
  // ordinary one and fails: Auth. No bytes at all is an error, since even an empty payload seals
  // to 20 bytes.
  const Case cases[] = {
      {"nothing at all", 0, {}, Expect::Empty},
      {"two bytes of the first length", 2, {}, Expect::Truncated},
      {"inside the first chunk", 1000, {}, Expect::Eof},
      {"right after the first chunk", kChunk, {}, Expect::Auth},
      {"right after the second chunk", 2 * kChunk, {}, Expect::Auth},
      {"three bytes into the last length", 2 * kChunk + 3, {}, Expect::Truncated},
      {"one byte short of the end", stream.size() - 1, {}, Expect::Eof},
      {"one byte appended", stream.size(), {0}, Expect::Truncated},
      {"three bytes appended", stream.size(), {0, 0, 0}, Expect::Truncated},
      {"four bytes appended", stream.size(), {0, 0, 0, 16}, Expect::Auth},
      {"an empty chunk appended", stream.size(), {0, 0, 0, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       Expect::Auth},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bad(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(c.keep));
    bad.insert(bad.end(), c.appended.begin(), c.appended.end());
    expect_failure(open_all(f, bad), c.expect, c.label);
  }
}

// Each input is just a length field. A length outside the limits must be refused before the body
// is read, or the missing body would give Eof instead. The limits 16 and 65552 are themselves
// accepted, and so do end in Eof.
TEST(ChunkStream, ChunkSizesOutsideTheLimitsAreRefused) {
  Fixture f;
  struct Case {
    std::uint32_t length;
    Expect expect;
  };
  const Case cases[] = {{0, Expect::BadSize}, {15, Expect::BadSize}, {65553, Expect::BadSize},
                        {0xFFFFFFFFu, Expect::BadSize}, {16, Expect::Eof}, {65552, Expect::Eof}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bad(4);
    put_u32_be(bad.data(), c.length);
    expect_failure(open_all(f, bad), c.expect, std::to_string(c.length));
  }
}

TEST(ChunkStream, AFailedReadStaysFailed) {
  // A caller that reads again after an authentication failure must not be
  // told that the stream ended cleanly.
  Fixture f;
  auto stream = seal(f, payload_of(100));
  // The last byte of the stream belongs to the tag of its single chunk.
  stream.back() ^= 1;
  SpanReader input(stream);
  DecryptingReader reader(input, f.key, f.prefix, f.header);
  std::vector<std::uint8_t> buffer(200);
  // The first read meets the bad tag; the next two must repeat the failure although the input is
  // used up by then.
  for (int i = 0; i < 3; ++i) {
    auto n = reader.read(buffer);
    ASSERT_FALSE(n) << "read " << i;
    EXPECT_TRUE(n.error().is_authentication_failure());
  }
}

TEST(ChunkStream, AfterTheLastChunkTheReaderAnswersZero) {
  Fixture f;
  auto stream = seal(f, payload_of(10));
  SpanReader input(stream);
  DecryptingReader reader(input, f.key, f.prefix, f.header);
  std::vector<std::uint8_t> buffer(64);
  auto n = reader.read(buffer);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 10u);
  // Asks twice, because the end must be a lasting state and not a single answer.
  for (int i = 0; i < 2; ++i) {
    auto end = reader.read(buffer);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0u);
  }
  // An empty buffer is allowed and also gives 0.
  EXPECT_EQ(*reader.read({}), 0u);
}

TEST(EncryptingWriter, RefusesUseAfterFinishOrAfterAnOutputFailure) {
  Fixture f;
  {
    VectorWriter out;
    EncryptingWriter writer(out, f.key, f.prefix, f.header);
    ASSERT_TRUE(writer.write_all(payload_of(5)));
    ASSERT_TRUE(writer.finish());
    // finish also flushes the output beneath it, besides sealing the last chunk.
    EXPECT_GE(out.flushes, 1);
    const auto sealed = out.bytes;
    auto again = writer.finish();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "encryption failed");
    EXPECT_EQ(again.error().kind(), IoErrorKind::Other);
    // Refused at once, although a single byte would not fill a chunk and so would not reach the
    // output yet.
    EXPECT_FALSE(writer.write_all(payload_of(1)));
    EXPECT_EQ(out.bytes, sealed);  // nothing more was written
  }
  {
    VectorWriter out;
    out.fail_beyond(1000);
    EncryptingWriter writer(out, f.key, f.prefix, f.header);
    // More than 65536 bytes, so a full chunk has to go out during the write itself. It runs into
    // the 1000-byte limit, and the output's own errno comes through.
    auto failed = writer.write_all(payload_of(70000));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().os_errno(), ENOSPC);
    // A stream with a hole must not be finished as if it were whole.
    EXPECT_FALSE(writer.finish());
  }
}

// The same stream built independently with PyNaCl, from the description of
// the format, must equal ours byte for byte, and ours must open there.
TEST(ChunkStreamInterop, MatchesPyNaClStream) {
  Fixture f;
  // One full chunk and one of 300 bytes, so both values of the last flag and two counters occur.
  const auto payload = payload_of(65536 + 300);
  const auto stream = seal(f, payload);
  const std::string dir = ::testing::TempDir();
  {
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before Python opens them.
    std::ofstream(dir + "quobra_payload.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    std::ofstream(dir + "quobra_stream.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  // Builds its own stream and compares it, then opens ours chunk by chunk. It takes the last flag
  // from the position: a chunk is the last when its body ends exactly at the end of the file.
  const std::string script = R"(
import struct, sys
from nacl.bindings import crypto_aead_xchacha20poly1305_ietf_encrypt as seal
from nacl.bindings import crypto_aead_xchacha20poly1305_ietf_decrypt as unseal
key, prefix, ad = (bytes.fromhex(a) for a in sys.argv[1:4])
payload = open(sys.argv[4], 'rb').read()
theirs = open(sys.argv[5], 'rb').read()
pieces = [payload[i:i + 65536] for i in range(0, len(payload), 65536)] or [b'']
out = b''
for i, p in enumerate(pieces):
    nonce = prefix + struct.pack('>I', i) + bytes([1 if i == len(pieces) - 1 else 0])
    c = seal(p, ad, nonce, key)
    out += struct.pack('>I', len(c)) + c
print('same' if out == theirs else 'different')
pos, i, back = 0, 0, b''
while pos < len(theirs):
    (n,) = struct.unpack('>I', theirs[pos:pos + 4]); pos += 4
    last = pos + n == len(theirs)
    nonce = prefix + struct.pack('>I', i) + bytes([1 if last else 0])
    back += unseal(theirs[pos:pos + n], ad, nonce, key); pos += n; i += 1
print('opened' if back == payload else 'garbled')
)";
  // The order must match the script's sys.argv: key, prefix and header in hex, then the payload
  // path and the stream path.
  const std::string args = testing::to_hex(f.key.data(), f.key.size()) + " " +
                           testing::to_hex(f.prefix.data(), f.prefix.size()) + " " +
                           testing::to_hex(f.header.data(), f.header.size()) + " " + dir + "quobra_payload.bin " +
                           dir + "quobra_stream.bin";
  EXPECT_EQ(testing::run_python(script, args), "same\nopened");
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

// The largest counter may only serve the last chunk: the writer refuses to
// seal an ordinary chunk with it, and the reader refuses such a chunk even
// though it authenticates.
TEST(ChunkStream, TheCounterRangeEndsWithTheLastChunk) {
  Fixture f;
  {
    VectorWriter out;
    EncryptingWriter writer(out, f.key, f.prefix, f.header);
    writer.start_counter_at_for_testing(kLastCounter);
    // One byte more than a chunk, so the full chunk cannot be the last and would need a counter
    // after the largest.
    auto payload = payload_of(65537);
    auto failed = writer.write_all(payload);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "encryption failed");
  }
  {
    VectorWriter out;
    EncryptingWriter writer(out, f.key, f.prefix, f.header);
    writer.start_counter_at_for_testing(kLastCounter);
    // Succeeds because the full chunk is held back, and finish then seals it as the last.
    ASSERT_TRUE(writer.write_all(payload_of(65536)));
    ASSERT_TRUE(writer.finish());  // a last chunk at the largest counter is fine
    SpanReader input(out.bytes);
    DecryptingReader reader(input, f.key, f.prefix, f.header);
    // The counter is not stored in the stream, so the reader has to start at the same value as the
    // writer or the tag would not match.
    reader.start_counter_at_for_testing(kLastCounter);
    std::vector<std::uint8_t> buffer(65536);
    auto n = reader.read(buffer);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 65536u);
  }
  {
    // Hand-made: an authentic non-last chunk at the largest counter, then more.
    std::vector<std::uint8_t> stream(4 + 16);
    // The plaintext is empty, so the body is just the 16-byte tag.
    put_u32_be(stream.data(), 16);
    // Built without the last flag and with the right key and header, so the tag is valid and the
    // refusal has to come from the counter rule.
    Nonce nonce = chunk_nonce(f.prefix, kLastCounter, false);
    crypto_aead_xchacha20poly1305_ietf_encrypt(stream.data() + 4, nullptr, nullptr, 0, f.header.data(),
                                               f.header.size(), nullptr, nonce.data(), f.key.data());
    stream.insert(stream.end(), stream.begin(), stream.end());
    SpanReader input(stream);
    DecryptingReader reader(input, f.key, f.prefix, f.header);
    reader.start_counter_at_for_testing(kLastCounter);
    std::vector<std::uint8_t> buffer(16);
    auto n = reader.read(buffer);
    ASSERT_FALSE(n);
    // Breaking the counter rule is reported in the same way as a bad tag.
    EXPECT_TRUE(n.error().is_authentication_failure());
  }
}

}  // namespace
}  // namespace quobra
