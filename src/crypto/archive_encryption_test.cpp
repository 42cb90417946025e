/*
 * Tests the step from password to working encryption layer: fresh random header values, a round
 * trip through writer and reader, and the errors for a failing random source, a wrong password and
 * a refused derivation cost. Writer and reader share nothing but the section, the header and the
 * bytes in memory.
 */
#include "crypto/archive_encryption.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "crypto/random_source.h"
#include "util/memory_streams.h"

namespace quobra {
namespace {


// Reads until a read returns 0, the clean end. An error discards what was collected, so a caller
// never sees partial plaintext.
IoResult<std::vector<std::uint8_t>> read_all(ByteReader& reader) {
  std::vector<std::uint8_t> out, buffer(9000);
  for (;;) {
    auto n = reader.read(buffer);
    if (!n) return io_fail(n.error());
    if (*n == 0) return out;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
}

TEST(ArchiveEncryption, FreshSectionsDifferAndUseTheNewArchiveCost) {
  auto a = new_encryption_section();
  auto b = new_encryption_section();
  ASSERT_TRUE(a && b);
  // Pins the cost as literal numbers, so changing the default for new archives fails here until
  // the test is changed too.
  EXPECT_EQ(a->kdf, (KdfParams{65536, 3, 4}));
  EXPECT_NE(a->salt, b->salt);
  EXPECT_NE(a->nonce_prefix, b->nonce_prefix);
  // Compares salt and prefix within one section, to show that the two fills did not yield the same
  // bytes.
  EXPECT_NE(std::vector<std::uint8_t>(a->salt.begin(), a->salt.end()),
            std::vector<std::uint8_t>(a->nonce_prefix.begin(), a->nonce_prefix.begin() + 16));
}

TEST(ArchiveEncryption, NoSectionWithoutRandomBytes) {
  // The unary plus turns the captureless lambda into a plain function pointer.
  ScopedRandomSource broken(+[](void*, std::size_t) -> long {
    errno = EIO;
    return -1;
  });
  auto section = new_encryption_section();
  ASSERT_FALSE(section);
  EXPECT_EQ(section.error().kind, CommandErrorKind::Fatal);
}

TEST(ArchiveEncryption, PasswordOpensWhatItSealed) {
  auto section = new_encryption_section();
  ASSERT_TRUE(section);
  section->kdf = {64, 1, 2};  // cheap for the test
  const std::vector<std::uint8_t> header = {'h', 'e', 'a', 'd', 'e', 'r'};
  std::vector<std::uint8_t> payload(100000);
  // 251 does not divide the chunk size of 65536, so the second chunk starts with 25 instead of
  // repeating the first.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i % 251);

  VectorWriter out;
  {
    auto writer = start_archive_encryption(out, SecretString("right password"), *section, header, true);
    ASSERT_TRUE(writer) << writer.error().message;
    ASSERT_TRUE((*writer)->write_all(payload));
    // Needed for a complete stream: the last chunk is sealed here, with its last flag.
    ASSERT_TRUE((*writer)->finish());
  }
  {
    SpanReader input(out.bytes);
    auto reader = start_archive_decryption(input, SecretString("right password"), *section, header, true);
    ASSERT_TRUE(reader);
    auto back = read_all(**reader);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, payload);
  }
  {
    // A wrong password is only noticed at the first read, as authentication.
    SpanReader input(out.bytes);
    auto reader = start_archive_decryption(input, SecretString("wrong password"), *section, header, true);
    ASSERT_TRUE(reader);
    auto back = read_all(**reader);
    ASSERT_FALSE(back);
    EXPECT_EQ(wrap_io_error(back.error(), "Reading archive").message, kWrongPasswordMessage);
  }
}

TEST(ArchiveEncryption, DerivationFailureIsFatalWithItsText) {
  EncryptionSection section;
  // Argon2 needs at least 8 KiB per lane, so 16 KiB for 4 lanes is below the minimum of 32.
  section.kdf = {16, 1, 4};
  VectorWriter out;
  auto writer = start_archive_encryption(out, SecretString("password"), section, {}, true);
  ASSERT_FALSE(writer);
  EXPECT_EQ(writer.error().kind, CommandErrorKind::Fatal);
  EXPECT_EQ(writer.error().message, "invalid key-derivation parameters: memory cost is too small");
  EXPECT_TRUE(out.bytes.empty());
}

}  // namespace
}  // namespace quobra
