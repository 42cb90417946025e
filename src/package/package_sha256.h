#pragma once
// SHA-256 (FIPS 180-4) for the package cipher, whose keystream and tag hash
// every byte of a body: the processor's SHA instructions where it has them
// (several times faster than a portable implementation), the same rounds in
// plain C++ otherwise. The state is wiped when dropped. One object per thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quobra {

class PackageSha256 {
 public:
  static constexpr std::size_t kDigestBytes = 32;
  static constexpr std::size_t kBlockBytes = 64;

  PackageSha256();
  ~PackageSha256();
  PackageSha256(const PackageSha256&) = delete;
  PackageSha256& operator=(const PackageSha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // Writes the digest of everything given since construction; the object is
  // spent afterwards.
  void finish(std::span<std::uint8_t, kDigestBytes> out);

  // Whether the processor's SHA instructions are used.
  static bool uses_hardware();
  // Tests only: the portable rounds even where the instructions exist.
  static void force_portable_for_tests(bool portable);

 private:
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, kBlockBytes> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes given so far
};

// HMAC-SHA256 (RFC 2104) under a key of at most 64 bytes. The key's pads are
// wiped when dropped.
class PackageHmacSha256 {
 public:
  explicit PackageHmacSha256(std::span<const std::uint8_t> key);
  ~PackageHmacSha256();
  PackageHmacSha256(const PackageHmacSha256&) = delete;
  PackageHmacSha256& operator=(const PackageHmacSha256&) = delete;
  void update(std::span<const std::uint8_t> bytes) { inner_.update(bytes); }
  void finish(std::span<std::uint8_t, PackageSha256::kDigestBytes> out);

 private:
  PackageSha256 inner_;
  std::array<std::uint8_t, PackageSha256::kBlockBytes> outer_pad_{};
};

}  // namespace quobra
