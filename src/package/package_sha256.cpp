/*
 * Hashes a byte stream with SHA-256 and builds HMAC-SHA256 on top of it. Whole 64-byte blocks go
 * straight from the caller's bytes into compress(), and a shorter rest waits in the buffer for the
 * next update() or for the padding in finish(). compress() picks the processor's instructions or
 * the portable rounds at every call; both leave the same state, so a switch between two calls does
 * not change a digest. The HMAC feeds the data to one hash and that hash's digest to a second.
 */
#include "package/package_sha256.h"

#include <sodium.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QUOBRA_SHA_EXTENSIONS 1
#endif

#include <algorithm>
#include <atomic>
#include <cstring>

namespace quobra {
namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Goes on from the eight words in `state`, over `blocks` whole blocks of 64 bytes; with none the
// state stays as it is.
void compress_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t w[64];
    // The words are big-endian whatever the processor's own order: the bytes 01 02 03 04 give
    // 0x01020304.
    for (int i = 0; i < 16; ++i)
      w[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
             (std::uint32_t{data[4 * i + 2]} << 8) | data[4 * i + 3];
    // Each further word draws on those 16, 15, 7 and 2 places back, so w[16] comes from w[0],
    // w[1], w[9] and w[14]. Sums wrap modulo 2^32, as the algorithm wants.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The shift runs from h down to a, so that each value is read before it is overwritten; e
      // takes the old d.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The result is added to the state the block began with, and the next block starts from the
    // sum.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
    // The schedule holds the block's own words, which under HMAC can be key bytes; sodium_memzero
    // is not optimised away as a plain memset could be.
    sodium_memzero(w, sizeof w);
  }
}

#ifdef QUOBRA_SHA_EXTENSIONS
// The rounds on the SHA extensions: four rounds a step, the message schedule
// kept in four registers that take turns.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_hardware(std::uint32_t* state, const std::uint8_t* data,
                                                                   std::size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // The SHA instructions want the state split as ABEF and CDGH, not in the order a to h, so it is
  // regrouped once before the blocks and put back after them.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);             // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);       // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);    // CDGH
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i saved0 = state0, saved1 = state1;
    __m128i w[4];
    for (int g = 0; g < 16; ++g) {
      if (g < 4)
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
      __m128i message = _mm_add_epi32(w[g % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // Does two rounds with the low two words of `message` and gives the new ABEF; the old ABEF
      // then serves as CDGH. The registers have thus swapped roles, and the second call below
      // swaps them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, message);
      // Finishes the four words of the next step. At g = 3, w[0] becomes words 16 to 19: the
      // alignr adds words 9 to 12, and msg2 the part that depends on words 14 to 17. Step 15 is
      // the last, so g = 14 is the last to prepare one.
      if (g >= 3 && g <= 14) {
        __m128i& next = w[(g + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[g % 4], w[(g + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, w[g % 4]);
      }
      message = _mm_shuffle_epi32(message, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, message);
      // Begins the words needed three steps after those it overwrites were used. It has to come
      // after the block above, which still reads this register unchanged: at g = 3 that is w[2],
      // words 8 to 11.
      if (g >= 1 && g <= 12) w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], w[g % 4]);
    }
    state0 = _mm_add_epi32(state0, saved0);
    state1 = _mm_add_epi32(state1, saved1);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

bool processor_has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  // Taken from c before the second query overwrites all four registers.
  const bool sse = (c & bit_SSSE3) && (c & bit_SSE4_1);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return sse && (b & bit_SHA);
}
#else
// Other processors take the portable rounds.
bool processor_has_sha() { return false; }
void compress_hardware(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  compress_portable(state, data, blocks);
}
#endif

// Shared by the whole process, so it affects hashes on other threads too.
std::atomic<bool> g_force_portable{false};

void compress(std::uint32_t* state, const std::uint8_t* data, std::size_t blocks) {
  // The processor is asked once, at the first call; the flag is read each time.
  static const bool hardware = processor_has_sha();
  if (hardware && !g_force_portable.load(std::memory_order_relaxed))
    compress_hardware(state, data, blocks);
  else
    compress_portable(state, data, blocks);
}

}  // namespace

PackageSha256::PackageSha256() : state_(kInitial) {}

PackageSha256::~PackageSha256() {
  sodium_memzero(state_.data(), sizeof state_);
  sodium_memzero(buffer_.data(), buffer_.size());
}

bool PackageSha256::uses_hardware() { return processor_has_sha() && !g_force_portable.load(); }

void PackageSha256::force_portable_for_tests(bool portable) { g_force_portable.store(portable); }

void PackageSha256::update(std::span<const std::uint8_t> bytes) {
  // An empty span may carry no pointer at all, which memcpy may not be given.
  if (bytes.empty()) return;
  length_ += bytes.size();
  if (buffered_ > 0) {
    // Tops up a started block first. With 10 bytes waiting and 100 given, 54 complete the block
    // and the other 46 become the new rest.
    const std::size_t n = std::min(bytes.size(), kBlockBytes - buffered_);
    std::memcpy(buffer_.data() + buffered_, bytes.data(), n);
    buffered_ += n;
    bytes = bytes.subspan(n);
    if (buffered_ < kBlockBytes) return;
    compress(state_.data(), buffer_.data(), 1);
    buffered_ = 0;
  }
  const std::size_t whole = bytes.size() / kBlockBytes;
  if (whole > 0) compress(state_.data(), bytes.data(), whole);
  bytes = bytes.subspan(whole * kBlockBytes);
  // The buffer is empty here and the rest is under 64 bytes, so buffered_ stays below a full block
  // between calls; finish() relies on that room for its 0x80.
  std::memcpy(buffer_.data(), bytes.data(), bytes.size());
  buffered_ = bytes.size();
}

void PackageSha256::finish(std::span<std::uint8_t, kDigestBytes> out) {
  const std::uint64_t bits = length_ * 8;
  buffer_[buffered_++] = 0x80;
  // The length needs the last 8 bytes. A rest of 55 bytes is 56 with the 0x80 and still fits; one
  // of 56 becomes 57 and takes a second block.
  if (buffered_ > kBlockBytes - 8) {
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end(), 0);
    compress(state_.data(), buffer_.data(), 1);
    buffered_ = 0;
  }
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end() - 8, 0);
  // The length in bits, big-endian, lowest byte last: 3 bytes hashed give 24 in byte 63.
  for (int i = 0; i < 8; ++i) buffer_[kBlockBytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  compress(state_.data(), buffer_.data(), 1);
  for (std::size_t i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * k));
}

PackageHmacSha256::PackageHmacSha256(std::span<const std::uint8_t> key) {
  std::array<std::uint8_t, PackageSha256::kBlockBytes> inner_pad{};
  // A key shorter than a block is filled up with zeros, so a 32-byte key leaves the second half of
  // the inner pad as plain 0x36.
  std::copy_n(key.begin(), std::min(key.size(), inner_pad.size()), inner_pad.begin());
  outer_pad_ = inner_pad;
  for (auto& b : inner_pad) b ^= 0x36;
  for (auto& b : outer_pad_) b ^= 0x5c;
  // The inner pad is exactly one block and is compressed at once, so its copy can be wiped here;
  // the outer pad has to wait for finish().
  inner_.update(inner_pad);
  sodium_memzero(inner_pad.data(), inner_pad.size());
}

PackageHmacSha256::~PackageHmacSha256() { sodium_memzero(outer_pad_.data(), outer_pad_.size()); }

void PackageHmacSha256::finish(std::span<std::uint8_t, PackageSha256::kDigestBytes> out) {
  std::array<std::uint8_t, PackageSha256::kDigestBytes> inner{};
  inner_.finish(inner);
  PackageSha256 outer;
  outer.update(outer_pad_);
  outer.update(inner);
  outer.finish(out);
  sodium_memzero(inner.data(), inner.size());
}

}  // namespace quobra
