/*
 * Turns a password into package keys, and uses them to encrypt or decrypt a body and to compute
 * its tag. The key block has two 32-byte halves: PackageKeystream takes the first and
 * PackageTagger the second. Both carry state from piece to piece, so a body has to be fed to them
 * in order, but how it is cut does not change the result. At the end stand a tag comparison and a
 * check of a cover picture's type.
 */
#include "package/package_cipher.h"

#include <sodium.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "package/package_format.h"
#include "package/package_sha256.h"
#include "util/usable_cores.h"

namespace quobra {
namespace {

// Wipes the hash state (which holds password bytes) when it goes out of scope.
struct Sha256State {
  PackageSha256 sha;
  void update(std::span<const std::uint8_t> bytes) { sha.update(bytes); }
  void finish(std::uint8_t* out) { sha.finish(std::span<std::uint8_t, 32>(out, 32)); }
};

}  // namespace

SecretBytes derive_package_keys(std::span<const std::uint8_t> password, std::span<const std::uint8_t, 16> salt) {
  SecretBytes h(32);
  {
    Sha256State first;
    first.update(salt);
    first.update(password);
    first.finish(h.data());
  }
  // Starts at 1 because the hash above is the first round. Later rounds put the previous digest
  // before salt and password; changing this order or the count gives other keys, and existing
  // packages would no longer open.
  for (std::uint32_t round = 1; round < kPackageKeyRounds; ++round) {
    Sha256State next;
    next.update(h.bytes());
    next.update(salt);
    next.update(password);
    next.finish(h.data());
  }
  SecretBytes block(kPackageKeyBlockBytes);
  static constexpr std::uint8_t kEnc[3] = {'e', 'n', 'c'};
  static constexpr std::uint8_t kMac[3] = {'m', 'a', 'c'};
  // Hashing the same digest with two different labels gives two keys, so encryption and tag do not
  // share one.
  Sha256State enc;
  enc.update(h.bytes());
  enc.update(kEnc);
  enc.finish(block.data());
  Sha256State mac;
  mac.update(h.bytes());
  mac.update(kMac);
  mac.finish(block.data() + 32);
  return block;
}

PackageKeystream::PackageKeystream(const SecretBytes& key_block, std::span<const std::uint8_t, 16> nonce) {
  // Layout of input_: key in bytes 0 to 31, nonce in 32 to 47, block number in 48 to 55.
  std::copy_n(key_block.data(), 32, input_.data());
  std::copy(nonce.begin(), nonce.end(), input_.data() + 32);
}

PackageKeystream::~PackageKeystream() { sodium_memzero(input_.data(), input_.size()); }

namespace {

// XORs `data`, which starts at body offset `offset`, with its keystream.
// `input` holds the key and nonce; its counter bytes are this call's own.
void xor_keystream_range(std::array<std::uint8_t, 56> input, std::uint64_t offset, std::span<std::uint8_t> data) {
  std::uint8_t block[32];
  for (std::size_t k = 0; k < data.size();) {
    // The position follows from the offset alone, so any range can be computed by itself. Offset
    // 70 lies in block 2 at byte 6, and the first step covers at most 26 bytes.
    const std::size_t in_block = static_cast<std::size_t>(offset % 32);
    const std::uint64_t number = offset / 32;
    // The block number goes in with its lowest byte first: 258 is stored as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) input[48 + i] = static_cast<std::uint8_t>(number >> (8 * i));
    {
      PackageSha256 sha;
      sha.update(input);
      sha.finish(block);
    }
    const std::size_t n = std::min<std::size_t>(32 - in_block, data.size() - k);
    for (std::size_t i = 0; i < n; ++i) data[k + i] ^= block[in_block + i];
    k += n;
    offset += n;
  }
  sodium_memzero(block, sizeof block);
  sodium_memzero(input.data(), input.size());
}

// Pieces at least this large are shared among threads: the blocks are
// independent, and one SHA-256 per 32 bytes is the slowest step of a package.
constexpr std::size_t kParallelKeystreamBytes = 1 << 19;

}  // namespace

// XOR undoes itself, so the same call encrypts and decrypts.
void PackageKeystream::apply(std::span<std::uint8_t> data) {
  const unsigned cores = std::min(8u, usable_cores());
  if (data.size() < kParallelKeystreamBytes || cores < 2) {
    xor_keystream_range(input_, offset_, data);
    offset_ += data.size();
    return;
  }
  // Parts of whole keystream blocks, the first on this thread.
  const std::size_t part = (data.size() / cores + 31) / 32 * 32;
  std::vector<std::jthread> helpers;
  for (std::size_t begin = part; begin < data.size(); begin += part)
    helpers.emplace_back([this, begin, part, data] {
      xor_keystream_range(input_, offset_ + begin, data.subspan(begin, std::min(part, data.size() - begin)));
    });
  xor_keystream_range(input_, offset_, data.first(std::min(part, data.size())));
  // Must come before the offset moves on: the helpers read offset_ through `this` and write into
  // the caller's data.
  helpers.clear();  // joins them
  offset_ += data.size();
}

void package_keystream_xor(const SecretBytes& key_block, std::span<const std::uint8_t, 16> nonce,
                           std::span<std::uint8_t> data) {
  PackageKeystream(key_block, nonce).apply(data);
}

struct PackageTagger::State {
  explicit State(std::span<const std::uint8_t> key) : hmac(key) {}
  PackageHmacSha256 hmac;
};

PackageTagger::PackageTagger(const SecretBytes& key_block, std::span<const std::uint8_t> header_text)
    : state_(std::make_unique<State>(std::span<const std::uint8_t>(key_block.data() + 32, 32))) {
  // The header goes in first, so a changed header changes the tag just as a changed body does.
  state_->hmac.update(header_text);
}

PackageTagger::~PackageTagger() = default;

void PackageTagger::update(std::span<const std::uint8_t> body_piece) { state_->hmac.update(body_piece); }

PackageTag PackageTagger::finish() {
  PackageTag tag;
  state_->hmac.finish(tag);
  return tag;
}

PackageTag compute_package_tag(const SecretBytes& key_block, std::span<const std::uint8_t> header_text,
                               std::span<const std::uint8_t> body) {
  PackageTagger tagger(key_block, header_text);
  tagger.update(body);
  return tagger.finish();
}

bool package_tags_equal(std::span<const std::uint8_t, 32> a, std::span<const std::uint8_t, 32> b) {
  // Takes the same time wherever the tags differ, unlike memcmp.
  return sodium_memcmp(a.data(), b.data(), 32) == 0;
}

std::optional<std::string_view> package_cover_type(std::span<const std::uint8_t> picture) {
  static constexpr std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // Guards the three reads below; the longer PNG signature has a length test of its own.
  if (picture.size() < 3) return std::nullopt;
  if (picture[0] == 0xFF && picture[1] == 0xD8 && picture[2] == 0xFF) return "image/jpeg";
  if (picture.size() >= 8 && std::equal(kPng, kPng + 8, picture.begin())) return "image/png";
  return std::nullopt;
}

}  // namespace quobra
