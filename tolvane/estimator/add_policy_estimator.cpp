/*
 * Replays the tokens while marking how each recent position was covered, then looks up the mark at
 * the source of each reference. A source inside an earlier reference shows that its position was
 * inserted, and the marks seen decide the policy after the loop.
 */
#include "tolvane/estimator/add_policy_estimator.h"

#include <algorithm>

namespace tolvane {

AddPolicy estimate_add_policy(const std::vector<DeflateTokenBlock>& blocks) {
  // For each recent position (mod 32768): 0 outside references, n inside a
  // reference of length n, n + 32768 on its last byte, + 16384 when that
  // reference crosses the 32 KiB boundary mark.
  std::vector<std::uint16_t> state(32768, 0);
  std::uint32_t p = 0;
  bool page_safe = true;
  unsigned max_inner = 0, max_inner_not_last = 0;
  bool inner_not_wrap = false;
  for (const auto& block : blocks) {
    if (block.kind == DeflateBlockKind::Stored) {
      for (std::size_t i = 0; i < block.stored_bytes.size(); ++i) state[(p++) & 32767] = 0;
      continue;
    }
    for (const auto& t : block.tokens) {
      if (!t.is_reference) {
        state[(p++) & 32767] = 0;
        continue;
      }
      unsigned n = t.reference.length();
      unsigned d = t.reference.dist;
      std::uint32_t src = p - d;
      // Must be read before the writes below: at distance 32768 the source and p share a slot.
      unsigned s = state[src & 32767];
      state[p & 32767] = 0;
      for (unsigned i = 1; i + 1 < n; ++i) state[(p + i) & 32767] = static_cast<std::uint16_t>(n);
      unsigned last = n + 32768;
      if (p % 32768 < 32507 && (p + n) % 32768 >= 32506) last += 16384;
      state[(p + n - 1) & 32767] = static_cast<std::uint16_t>(last);
      // Both flags are multiples of 4096, so the remainder is the plain length.
      unsigned inner = s % 4096;
      if (p % 4096 > 4092 || src % 4096 > 4092) page_safe = false;
      max_inner = std::max(max_inner, inner);
      if ((s & 32768) == 0) max_inner_not_last = std::max(max_inner_not_last, inner);
      if (inner != 0 && (s & 16384) == 0) inner_not_wrap = true;
      p += n;
    }
  }
  if (max_inner == 0 && page_safe) return {AddPolicyKind::InsertFirstPageSafe, 0};
  if (!inner_not_wrap) return {AddPolicyKind::InsertFirstWrapLast, 0};
  // If sources inside a 40-byte reference are seen only at its last byte, and elsewhere up to
  // length 6, the maxima are 40 and 6 and the limit becomes 6.
  if (max_inner_not_last == max_inner) {
    if (max_inner < 258) return {AddPolicyKind::InsertAllUpTo, static_cast<std::uint16_t>(max_inner)};
    return {AddPolicyKind::InsertAll, 0};
  }
  return {AddPolicyKind::InsertFirstLastAbove, static_cast<std::uint16_t>(max_inner_not_last)};
}

}  // namespace tolvane
