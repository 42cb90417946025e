/*
 * Checks the package cipher against an outside computation and against itself. A Python script run
 * as a child process derives keys, encrypts and tags the same inputs, and its printed line must
 * equal the C++ results in hex. Other cases check that keys change with salt and password, how
 * tags compare, and which leading bytes count as a cover picture. The last one feeds bodies in
 * pieces to PackageKeystream and PackageTagger and expects the bytes and tag of the one-call
 * functions.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "package/package_cipher.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// High half of the byte first, in lowercase, as Python's hex() prints it, since the two texts are
// compared directly.
std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Python's hashlib and hmac compute the same scheme independently.
std::string python_oracle(const std::string& password, const Bytes& salt, const Bytes& nonce, const Bytes& data,
                          const std::string& header) {
  testing::TempDir dir;
  // The first hash stands before the loop, so 599,999 rounds make 600,000 in all. Byte k takes
  // byte k % 32 of block k // 32: byte 32 is the first to use block 1.
  testing::write_file(dir / "oracle.py", std::string(R"PY(
import hashlib, hmac, sys
pw = sys.argv[1].encode(); salt = bytes.fromhex(sys.argv[2]); nonce = bytes.fromhex(sys.argv[3])
data = bytearray(bytes.fromhex(sys.argv[4])); header = sys.argv[5].encode()
h = hashlib.sha256(salt + pw).digest()
for _ in range(599999):
    h = hashlib.sha256(h + salt + pw).digest()
enc = hashlib.sha256(h + b"enc").digest(); mac = hashlib.sha256(h + b"mac").digest()
for k in range(len(data)):
    block = hashlib.sha256(enc + nonce + (k // 32).to_bytes(8, "little")).digest()
    data[k] ^= block[k % 32]
tag = hmac.new(mac, header + bytes(data), hashlib.sha256).hexdigest()
print(enc.hex() + mac.hex(), data.hex() or "-", tag)
)PY"));
  // Data is quoted because an empty body gives empty hex, and without quotes the header would move
  // into its place. Password and header must hold no single quote, which would end the argument
  // early.
  std::string command = "/usr/bin/python3 " + (dir / "oracle.py") + " '" + password + "' " + hex(salt) + " " +
                        hex(nonce) + " '" + hex(data) + "' '" + header + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  std::size_t n;
  while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A script that fails, or a pipe that never opened, is reported here rather than only as a text
  // mismatch.
  EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(PackageCipher, AgreesWithAnIndependentComputation) {
  const Bytes salt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 250};
  const Bytes nonce = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  const std::string header = R"({"format":"quobra-package"})";
  // Empty body, then 33 bytes: one full keystream block and one byte of the next, so the block
  // number has to advance.
  for (std::size_t size : {0u, 33u}) {
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    const std::string password = "pässword 1";
    SecretBytes keys = derive_package_keys(std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
                                           std::span<const std::uint8_t, 16>(salt.data(), 16));
    Bytes stored = data;
    package_keystream_xor(keys, std::span<const std::uint8_t, 16>(nonce.data(), 16), stored);
    // Taken after the encryption, because the tag covers the stored bytes.
    PackageTag tag = compute_package_tag(
        keys, std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()), stored);
    EXPECT_EQ(python_oracle(password, salt, nonce, data, header),
              hex(keys.bytes()) + " " + (size ? hex(stored) : "-") + " " + hex(tag))
        << size;
    // The same call decrypts.
    package_keystream_xor(keys, std::span<const std::uint8_t, 16>(nonce.data(), 16), stored);
    EXPECT_EQ(stored, data);
  }
}

TEST(PackageCipher, KeysDependOnSaltAndPassword) {
  Bytes salt(16, 1), other_salt(16, 2);
  const Bytes pw = {'a', 'b', 'c'}, other_pw = {'a', 'b', 'd'};
  auto keys = [](const Bytes& p, const Bytes& s) {
    return hex(derive_package_keys(p, std::span<const std::uint8_t, 16>(s.data(), 16)).bytes());
  };
  const std::string base = keys(pw, salt);
  EXPECT_EQ(keys(pw, salt), base);
  EXPECT_NE(keys(pw, other_salt), base);
  EXPECT_NE(keys(other_pw, salt), base);
}

TEST(PackageCipher, TagsCompareAndCoverTypes) {
  PackageTag a{}, b{};
  EXPECT_TRUE(package_tags_equal(a, b));
  // Only the last byte differs, so a comparison that stopped short would miss it.
  b[31] = 1;
  EXPECT_FALSE(package_tags_equal(a, b));
  EXPECT_EQ(package_cover_type(Bytes{0xFF, 0xD8, 0xFF, 0xE0}), "image/jpeg");
  EXPECT_EQ(package_cover_type(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}), "image/png");
  // One byte short of the JPEG signature; the next line does the same for PNG with 7 of 8.
  EXPECT_EQ(package_cover_type(Bytes{0xFF, 0xD8}), std::nullopt);
  EXPECT_EQ(package_cover_type(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A}), std::nullopt);
  EXPECT_EQ(package_cover_type(Bytes{'G', 'I', 'F', '8', '9', 'a'}), std::nullopt);
}

// A body encrypted and tagged piece by piece, cut anywhere (inside a
// keystream block, on its edge, one byte at a time), is the body done whole.
TEST(PackageCipher, PiecesGiveWhatTheWholeBodyGives) {
  // A made-up key block skips the slow derivation. Its halves differ: byte 0 is 1, byte 32 is 225.
  SecretBytes keys(64);
  for (std::size_t i = 0; i < 64; ++i) keys.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::array<std::uint8_t, 16> nonce{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
  Bytes body(1000);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 31);
  const Bytes header = {'{', '}'};
  Bytes whole = body;
  package_keystream_xor(keys, nonce, whole);
  const PackageTag whole_tag = compute_package_tag(keys, header, whole);
  // 31 and 33 shift the cut by one byte per piece, 32 and 64 stay on block edges, and 999 leaves a
  // last piece of one byte.
  for (std::size_t cut : {1u, 5u, 31u, 32u, 33u, 64u, 999u}) {
    SCOPED_TRACE(cut);
    Bytes pieces = body;
    PackageKeystream stream(keys, nonce);
    PackageTagger tagger(keys, header);
    for (std::size_t at = 0; at < pieces.size(); at += cut) {
      std::span<std::uint8_t> piece = std::span(pieces).subspan(at, std::min(cut, pieces.size() - at));
      stream.apply(piece);
      tagger.update(piece);
    }
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(tagger.finish(), whole_tag);
  }
  // A piece large enough to be shared among threads, starting inside a
  // keystream block, against the same bytes done in small pieces.
  Bytes large(3u << 20, 0x3C);
  Bytes small = large;
  PackageKeystream shared(keys, nonce), serial(keys, nonce);
  // Leaves 25 bytes of block 0 for the large piece to use up first.
  shared.apply(std::span(large).first(7));
  shared.apply(std::span(large).subspan(7));
  // 3 MiB is exactly 768 pieces of 4096, so no piece runs past the end.
  for (std::size_t at = 0; at < small.size(); at += 4096) serial.apply(std::span(small).subspan(at, 4096));
  EXPECT_EQ(large, small);
}

}  // namespace
}  // namespace quobra
