#pragma once
// The eight ways the hash chains file positions: seven hash functions over
// the next three or four bytes, and None (no chain). Analysis and rebuild
// must compute identical values, so the functions and tables here are part of
// the reconstruction format.

#include <array>
#include <cstdint>
#include <cstring>

namespace tolvane {

enum class HashAlgorithmTag : std::uint8_t {
  None = 0,
  ShiftXor = 1,
  Packed12 = 2,
  Multiply4 = 3,
  Multiply4With3 = 4,
  GoldenMultiply4 = 5,
  RandomTable3 = 6,
  Crc32c4 = 7,
};

struct HashAlgorithm {
  HashAlgorithmTag tag = HashAlgorithmTag::None;
  std::uint16_t mask = 0;   // ShiftXor only
  std::uint32_t shift = 0;  // ShiftXor only
  bool operator==(const HashAlgorithm&) const = default;
};

// Bytes read by the algorithm's chain hash: 3 or 4 (0 for None).
unsigned hash_bytes(HashAlgorithmTag tag);

extern const std::array<std::uint16_t, 256> kRandomTableR0;
extern const std::array<std::uint16_t, 256> kRandomTableR1;
extern const std::array<std::uint16_t, 256> kRandomTableR2;
const std::array<std::uint32_t, 256>& crc32c_table();

inline std::uint32_t load_le32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline std::uint32_t hash_shift_xor(const std::uint8_t* p, std::uint32_t mask, std::uint32_t shift) {
  unsigned s = shift % 16;
  return ((((std::uint32_t{p[0]} << s) ^ p[1]) << s) ^ p[2]) & mask;
}
inline std::uint32_t hash_shift_xor_default(const std::uint8_t* p) {
  return ((std::uint32_t{p[0]} & 0x1F) << 10) ^ (std::uint32_t{p[1]} << 5) ^ p[2];
}
inline std::uint32_t hash_packed12(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} | ((std::uint32_t{p[1]} & 15) << 8)) ^ (std::uint32_t{p[2]} >> 1);
}
inline std::uint32_t hash_multiply4(const std::uint8_t* p) { return (load_le32(p) * 0x1E35A7BDu) >> 16; }
inline std::uint32_t hash_multiply3(const std::uint8_t* p) {
  std::uint32_t w = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
  return (w * 0x1E35A7BDu) >> 17;
}
inline std::uint32_t hash_golden4(const std::uint8_t* p) { return (load_le32(p) * 0x9E3779B1u) >> 16; }
inline std::uint32_t hash_random3(const std::uint8_t* p) {
  return kRandomTableR0[p[0]] ^ kRandomTableR1[p[1]] ^ kRandomTableR2[p[2]];
}
inline std::uint32_t hash_crc32c4(const std::uint8_t* p) {
  const auto& t = crc32c_table();
  std::uint32_t crc = 0;
  for (int i = 0; i < 4; ++i) crc = (crc >> 8) ^ t[(crc ^ p[i]) & 0xFF];
  return crc & 0xFFFF;
}

// The chain hash of the algorithm at p (k bytes must be readable); None gives 0.
std::uint32_t hash_at(const HashAlgorithm& algorithm, const std::uint8_t* p);

}  // namespace tolvane
