/*
 * Turns the bytes of one record back into parameters and corrections, or fails with a single error
 * for any damage. A cursor walks the input once, and the decoder pulls tags, integer columns and
 * finally the corrections from it in the exact order the encoder appended them. Integer columns
 * narrowed to one byte per value are handed on to the byte column reader. Nothing in the record
 * marks a field's position, so a field read with the wrong width or condition shifts all that
 * follow.
 */
#include "tolvane/reconstruction_record_format.h"

namespace tolvane {

namespace {

constexpr std::string_view kBadRecord = "Damaged reconstruction record";

// Failure is sticky: after one short read each later take fails too, and byte() and le() return 0.
// The decoder can therefore read a tag first and test failed afterwards, but must do so before
// relying on the value.
struct Cursor {
  std::span<const std::uint8_t> in;
  std::size_t pos = 0;
  bool failed = false;

  std::size_t left() const { return in.size() - pos; }
  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (failed || n > left()) {
      failed = true;
      return false;
    }
    out = in.subspan(pos, n);
    pos += n;
    return true;
  }
  std::uint8_t byte() {
    std::span<const std::uint8_t> b;
    return take(1, b) ? b[0] : 0;
  }
  std::uint64_t le(unsigned width) {
    std::span<const std::uint8_t> b;
    if (!take(width, b)) return 0;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= std::uint64_t{b[i]} << (8 * i);
    return v;
  }
};

// Indexed by kind: raw bytes, nibbles, three base-6 digits, four 2-bit fields, five base-3 digits,
// eight single bits. The order must match the kinds the packer writes.
constexpr unsigned kValuesPerByte[6] = {1, 2, 3, 4, 5, 8};

// n values of a byte column; fails on a short input or a bad header.
bool unpack_byte_column(Cursor& c, std::uint64_t n, std::vector<std::uint8_t>& out) {
  out.clear();
  if (n <= 2) {
    std::span<const std::uint8_t> b;
    if (!c.take(static_cast<std::size_t>(n), b)) return false;
    out.assign(b.begin(), b.end());
    return true;
  }
  // An even header is twice the kind; an odd one is twice the kind minus one and is followed by a
  // base. So 1 means nibbles plus a base, and 2 means nibbles alone. A header above 10 returns
  // false without setting failed, so callers must test the result.
  unsigned header = c.byte();
  if (c.failed || header > 10) return false;
  unsigned kind = (header + 1) / 2;
  std::uint8_t base = (header & 1) ? c.byte() : 0;
  if (c.failed) return false;
  std::uint64_t per = kValuesPerByte[kind];
  // Rounds up without adding to n first, which could overflow for a huge count.
  std::uint64_t packed = n / per + (n % per != 0);
  std::span<const std::uint8_t> b;
  // Capping the request at one more than what is left still makes take fail, but keeps a 64-bit
  // count from being cut down by the cast to size_t.
  if (!c.take(static_cast<std::size_t>(std::min<std::uint64_t>(packed, c.left() + 1)), b) || b.size() != packed) {
    c.failed = true;
    return false;
  }
  out.resize(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    unsigned byte = b[static_cast<std::size_t>(i / per)];
    unsigned digit = static_cast<unsigned>(i % per);
    unsigned v;
    switch (kind) {
      case 0: v = byte; break;
      case 1: v = (byte >> (4 * digit)) & 15; break;
      // The first value is the lowest digit: 137 gives 137 % 6 = 5, then 22 % 6 = 4, then 3 % 6 =
      // 3.
      case 2: { unsigned d = 1; for (unsigned k = 0; k < digit; ++k) d *= 6; v = (byte / d) % 6; break; }
      case 3: v = (byte >> (2 * digit)) & 3; break;
      case 4: { unsigned d = 1; for (unsigned k = 0; k < digit; ++k) d *= 3; v = (byte / d) % 3; break; }
      default: v = (byte >> digit) & 1; break;
    }
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v + base);
  }
  return true;
}

bool unpack_integer_column(Cursor& c, std::uint64_t n, unsigned width, std::vector<std::uint64_t>& out) {
  out.clear();
  if (width == 2 && n == 1) {
    out.push_back(c.le(2));
    return !c.failed;
  }
  if (n == 0) return true;
  unsigned header = c.byte();
  // The number of times the width can be halved before reaching one byte.
  unsigned max_kind = width == 2 ? 1 : width == 4 ? 2 : 3;
  if (c.failed || header > 2 * max_kind) return false;
  unsigned kind = (header + 1) / 2;
  std::uint64_t base = (header & 1) ? c.le(width) : 0;
  if (c.failed) return false;
  unsigned w = width >> kind;
  // Width 8 needs its own case because shifting a 64-bit value by 64 is undefined. For narrower
  // columns the mask makes base plus value wrap at the column's width.
  std::uint64_t mask = width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
  if (w == 1) {
    std::vector<std::uint8_t> bytes;
    if (!unpack_byte_column(c, n, bytes)) return false;
    for (auto b : bytes) out.push_back((b + base) & mask);
    return true;
  }
  // Dividing what is left, rather than multiplying n, avoids overflow and bounds the output before
  // it grows.
  if (n > c.left() / w) {
    c.failed = true;
    return false;
  }
  for (std::uint64_t i = 0; i < n; ++i) out.push_back((c.le(w) + base) & mask);
  return !c.failed;
}

}  // namespace

TolvaneResult<ReconstructionRecord> decode_reconstruction_record(std::span<const std::uint8_t> bytes) {
  Cursor c{bytes};
  auto fail = [] { return tolvane_fail(new_located_error(ReconstructionErrorCode::InvalidCompressedWrapper, kBadRecord)); };
  std::vector<std::uint64_t> ints;
  auto u32 = [&](std::uint32_t& field) {
    if (!unpack_integer_column(c, 1, 4, ints)) return false;
    field = static_cast<std::uint32_t>(ints[0]);
    return true;
  };
  auto u16 = [&](std::uint16_t& field) {
    if (!unpack_integer_column(c, 1, 2, ints)) return false;
    field = static_cast<std::uint16_t>(ints[0]);
    return true;
  };
  ReconstructionRecord r;
  CompressorParameters& p = r.parameters;
  p.matches_to_start = (c.byte() & 1) != 0;
  p.far_matches = (c.byte() & 1) != 0;
  if (c.failed || !u32(p.window_bits)) return fail();
  p.match_strategy = static_cast<MatchStrategy>(c.byte() & 3);
  if (c.failed || !u32(p.nice_length)) return fail();
  // Residue 5 names no policy. Only 1 and 2 carry a limit, so for the others the next bytes
  // already belong to block_token_limit.
  unsigned policy = c.byte() % 6;
  if (c.failed || policy == 5) return fail();
  p.add_policy.kind = static_cast<AddPolicyKind>(policy);
  if ((policy == 1 || policy == 2) && !u16(p.add_policy.limit)) return fail();
  if (!u16(p.block_token_limit)) return fail();
  p.zlib_compatible = (c.byte() & 1) != 0;
  if (c.failed || !u32(p.max_distance_len3)) return fail();
  bool lazy = (c.byte() & 1) != 0;
  if (c.failed) return fail();
  if (lazy) {
    LazyMatch m;
    if (!u16(m.good_length) || !u16(m.max_lazy)) return fail();
    p.lazy_match = m;
  }
  if (!u32(p.max_chain) || !u32(p.min_length)) return fail();
  unsigned hash = c.byte() & 15;
  if (c.failed || hash >= 8) return fail();
  p.hash_algorithm.tag = static_cast<HashAlgorithmTag>(hash);
  if (hash == 1 && (!u16(p.hash_algorithm.mask) || !u32(p.hash_algorithm.shift))) return fail();
  p.static_usage = static_cast<StaticUsage>(c.byte() & 3);
  std::uint64_t len = c.byte();
  if (c.failed) return fail();
  if (len == 255) {
    if (!unpack_integer_column(c, 1, 8, ints)) return fail();
    len = ints[0];
    // Besides bounding the length, this keeps the rounding in the next check from overflowing.
    // That check also counts the column's header byte: 17 values need at least 3 + 1 bytes.
    if (len > kMaxCorrectionsLength) return fail();
  }
  // The packed data can never be shorter than an eighth of its values.
  if (len > 2 && (len + 7) / 8 + 1 > c.left()) return fail();
  if (!unpack_byte_column(c, len, r.corrections)) return fail();
  // The record stores no total length, so leftover bytes are the only sign of an overlong input.
  if (c.left() != 0) return fail();
  return r;
}

}  // namespace tolvane
