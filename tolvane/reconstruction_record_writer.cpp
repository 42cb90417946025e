/*
 * Builds a record by appending each field to one growing buffer, in the order the decoder reads
 * them. Columns are shrunk by choosing the densest packing that holds the largest value, or, with
 * at least six values, the range above the smallest one when that packs denser. Integer columns
 * that fit one byte per value go through the byte packer as well. The choices are deterministic,
 * and stored records are compared byte for byte, so changing a threshold changes the output even
 * where the decoder would still accept it.
 */
#include <algorithm>

#include "tolvane/reconstruction_record_format.h"

namespace tolvane {

namespace {

// Picks the densest packing whose digits can hold m. A larger kind puts more values in a byte,
// which is why callers can compare kinds directly: 15 gives 1 (nibbles), 5 gives 2 (base 6), 1
// gives 5 (bits).
unsigned byte_kind(unsigned m) {
  if (m <= 1) return 5;
  if (m == 2) return 4;
  if (m == 3) return 3;
  if (m <= 5) return 2;
  if (m <= 15) return 1;
  return 0;
}

// The values must already fit the kind's digit range, as nothing is checked here. The first value
// takes the lowest digit, and a last byte that is not full leaves its upper digits zero; the
// reader ignores them because it knows the count.
void pack_with_kind(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& v, unsigned kind) {
  switch (kind) {
    case 0: out.insert(out.end(), v.begin(), v.end()); return;
    case 1:
      for (std::size_t i = 0; i < v.size(); i += 2) {
        unsigned b = v[i] | (i + 1 < v.size() ? v[i + 1] << 4 : 0);
        out.push_back(static_cast<std::uint8_t>(b));
      }
      return;
    case 2:
    case 4: {
      // Three base-6 digits reach at most 215 and five base-3 digits at most 242, so the sum fits
      // a byte.
      unsigned base = kind == 2 ? 6 : 3;
      unsigned per = kind == 2 ? 3 : 5;
      for (std::size_t i = 0; i < v.size(); i += per) {
        unsigned b = 0, weight = 1;
        for (unsigned k = 0; k < per && i + k < v.size(); ++k, weight *= base) b += v[i + k] * weight;
        out.push_back(static_cast<std::uint8_t>(b));
      }
      return;
    }
    case 3:
    case 5: {
      unsigned bits = kind == 3 ? 2 : 1;
      unsigned per = 8 / bits;
      for (std::size_t i = 0; i < v.size(); i += per) {
        unsigned b = 0;
        for (unsigned k = 0; k < per && i + k < v.size(); ++k) b |= static_cast<unsigned>(v[i + k]) << (k * bits);
        out.push_back(static_cast<std::uint8_t>(b));
      }
      return;
    }
    default: return;
  }
}

void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Counts how often the width can be halved with x still fitting. At width 4, 255 passes both 2 and
// 1 bytes and gives 2, 256 stops after the first and gives 1, and 65536 gives 0.
unsigned integer_kind(std::uint64_t x, unsigned width) {
  unsigned kind = 0;
  for (unsigned w = width / 2; w >= 1; w /= 2) {
    if (x >> (8 * w) != 0) break;
    ++kind;
  }
  return kind;
}

}  // namespace

// The count is not written, so the reader must learn it elsewhere. values must not point into out,
// since appending can move the buffer.
void pack_byte_column(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> values) {
  if (values.size() <= 2) {
    out.insert(out.end(), values.begin(), values.end());
    return;
  }
  auto [mn, mx] = std::minmax_element(values.begin(), values.end());
  unsigned e = byte_kind(*mx);
  unsigned g = byte_kind(static_cast<unsigned>(*mx - *mn));
  std::vector<std::uint8_t> v(values.begin(), values.end());
  // The range never exceeds the maximum, so g is at least e and a base is spent only for a denser
  // kind. For C8 D7 repeated three times, e is 0 and g is 1: header 1, base C8 and three bytes F0
  // replace a header and six raw bytes.
  if (values.size() >= 6 && g > e) {
    std::uint8_t base = *mn;
    for (auto& x : v) x = static_cast<std::uint8_t>(x - base);
    out.push_back(static_cast<std::uint8_t>(2 * g - 1));
    out.push_back(base);
    pack_with_kind(out, v, g);
  } else {
    out.push_back(static_cast<std::uint8_t>(2 * e));
    pack_with_kind(out, v, e);
  }
}

void pack_integer_column(std::vector<std::uint8_t>& out, std::span<const std::uint64_t> values, unsigned width) {
  // This case has no header, so the reader must test for the same width and count.
  if (width == 2 && values.size() == 1) {
    put_le(out, values[0], 2);
    return;
  }
  if (values.empty()) return;
  auto [mn, mx] = std::minmax_element(values.begin(), values.end());
  unsigned e = integer_kind(*mx, width);
  unsigned g = integer_kind(*mx - *mn, width);
  std::uint64_t base = 0;
  unsigned kind = e;
  if (values.size() >= 6 && g > e) {
    base = *mn;
    kind = g;
    out.push_back(static_cast<std::uint8_t>(2 * g - 1));
    put_le(out, base, width);
  } else {
    out.push_back(static_cast<std::uint8_t>(2 * e));
  }
  unsigned w = width >> kind;
  if (w == 1) {
    std::vector<std::uint8_t> bytes;
    // The byte packer sees the values after the base is removed and adds its own header when there
    // are more than two. A single u32 of 255 ends up as just 04 FF.
    for (auto x : values) bytes.push_back(static_cast<std::uint8_t>(x - base));
    pack_byte_column(out, bytes);
  } else {
    for (auto x : values) put_le(out, x - base, w);
  }
}

std::vector<std::uint8_t> encode_reconstruction_record(const CompressorParameters& p,
                                                       std::span<const std::uint8_t> corrections) {
  std::vector<std::uint8_t> out;
  auto u32 = [&](std::uint32_t v) {
    std::uint64_t x = v;
    pack_integer_column(out, std::span(&x, 1), 4);
  };
  auto u16 = [&](std::uint16_t v) {
    std::uint64_t x = v;
    pack_integer_column(out, std::span(&x, 1), 2);
  };
  out.push_back(p.matches_to_start ? 1 : 0);
  out.push_back(p.far_matches ? 1 : 0);
  u32(p.window_bits);
  out.push_back(static_cast<std::uint8_t>(p.match_strategy));
  u32(p.nice_length);
  out.push_back(static_cast<std::uint8_t>(p.add_policy.kind));
  // The reader expects a limit for exactly these two kinds; one set with another kind is dropped
  // here.
  if (p.add_policy.kind == AddPolicyKind::InsertAllUpTo || p.add_policy.kind == AddPolicyKind::InsertFirstLastAbove) {
    u16(p.add_policy.limit);
  }
  u16(p.block_token_limit);
  out.push_back(p.zlib_compatible ? 1 : 0);
  u32(p.max_distance_len3);
  out.push_back(p.lazy_match ? 1 : 0);
  if (p.lazy_match) {
    u16(p.lazy_match->good_length);
    u16(p.lazy_match->max_lazy);
  }
  u32(p.max_chain);
  u32(p.min_length);
  out.push_back(static_cast<std::uint8_t>(p.hash_algorithm.tag));
  if (p.hash_algorithm.tag == HashAlgorithmTag::ShiftXor) {
    u16(p.hash_algorithm.mask);
    u32(p.hash_algorithm.shift);
  }
  out.push_back(static_cast<std::uint8_t>(p.static_usage));
  std::uint64_t len = corrections.size();
  // 255 is reserved as the escape, so a length of exactly 255 already takes the long form.
  out.push_back(static_cast<std::uint8_t>(len <= 254 ? len : 255));
  if (len > 254) pack_integer_column(out, std::span(&len, 1), 8);
  pack_byte_column(out, corrections);
  return out;
}

}  // namespace tolvane
