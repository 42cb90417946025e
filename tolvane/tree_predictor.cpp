/*
 * Derives Huffman code lengths from frequencies and guesses how a compressor would write them down
 * as a block header. The lengths come from a heap-built tree that is flattened if it grows too
 * deep. The other functions look at such a length sequence and predict the next run-length code,
 * its value, or how many code-length codes are sent. Results depend on the arguments alone, which
 * lets analysis and rebuild reach the same predictions.
 */
#include "tolvane/tree_predictor.h"

#include <algorithm>

namespace tolvane {

namespace {

struct Node {
  std::uint32_t weight;
  // Height above the deepest leaf, used to break weight ties; the final code length is worked out
  // separately from the root.
  std::uint32_t depth;
  std::int32_t symbol;  // -1 for an internal node
  // Indices into the list of removed nodes, not into the heap.
  std::int32_t child0 = -1, child1 = -1;
};

bool heap_less(const Node& a, const Node& b) {
  return a.weight < b.weight || (a.weight == b.weight && a.depth < b.depth);
}

void sift_down(std::vector<Node>& heap, std::size_t i) {
  const std::size_t n = heap.size();
  for (;;) {
    std::size_t c = 2 * i + 1;
    if (c >= n) return;
    std::size_t r = c + 1;
    // On a full tie the right child wins, which heap_less alone would not give. With "<" instead
    // of "<=", equal symbols would leave the heap in another order and could get other lengths.
    if (r < n && (heap[r].weight < heap[c].weight ||
                  (heap[r].weight == heap[c].weight && heap[r].depth <= heap[c].depth))) {
      c = r;
    }
    if (!heap_less(heap[c], heap[i])) return;
    std::swap(heap[c], heap[i]);
    i = c;
  }
}

}  // namespace

std::vector<std::uint8_t> compute_code_lengths(std::span<const std::uint16_t> frequencies, unsigned max_length) {
  std::vector<Node> heap;
  std::size_t highest = 0;
  for (std::size_t s = 0; s < frequencies.size(); ++s) {
    if (frequencies[s] != 0) {
      heap.push_back({frequencies[s], 0, static_cast<std::int32_t>(s)});
      highest = s;
    }
  }
  std::vector<std::uint8_t> result(highest + 1, 0);
  // No tree can be built from fewer than two symbols, so two codes of length 1 are made up: symbol
  // 5 alone gives [1, 0, 0, 0, 0, 1].
  if (heap.size() < 2) {
    result[highest] = 1;
    if (highest != 0) result[0] = 1;
    else result.push_back(1);
    return result;
  }
  for (std::size_t i = heap.size() / 2; i-- > 0;) sift_down(heap, i);
  std::vector<Node> nodes;
  nodes.reserve(2 * heap.size());
  for (;;) {
    Node a = heap.front();
    heap.front() = heap.back();
    heap.pop_back();
    sift_down(heap, 0);
    // The second smallest is only copied; it stays at the root until the combined node overwrites
    // it, so each round shrinks the heap by one.
    Node b = heap.front();
    std::int32_t k = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(a);
    nodes.push_back(b);
    Node combined{a.weight + b.weight, std::max(a.depth, b.depth) + 1, -1, k + 1, k};
    if (heap.size() == 1) {
      nodes.push_back(combined);
      break;
    }
    heap.front() = combined;
    sift_down(heap, 0);
  }
  // Depths from the root (the last node).
  std::vector<std::uint32_t> depth(nodes.size(), 0);
  // Children are stored before their parent, so walking backwards sets each depth before it is
  // read. Weights 1, 1, 2 give lengths 2, 2, 1.
  for (std::size_t i = nodes.size(); i-- > 0;) {
    const Node& n = nodes[i];
    if (n.symbol >= 0) {
      result[static_cast<std::size_t>(n.symbol)] = static_cast<std::uint8_t>(depth[i]);
    } else {
      depth[static_cast<std::size_t>(n.child0)] = depth[i] + 1;
      depth[static_cast<std::size_t>(n.child1)] = depth[i] + 1;
    }
  }
  // Length limit.
  std::vector<std::int64_t> count(max_length + 1, 0);
  std::int64_t overflow = 0;
  for (auto len : result) {
    if (len > max_length) {
      ++overflow;
      ++count[max_length];
    } else {
      ++count[len];
    }
  }
  if (overflow > 0) {
    while (overflow > 0) {
      unsigned j = max_length - 1;
      while (j >= 1 && count[j] == 0) --j;
      if (j == 0) break;
      // One leaf at length j moves down a level and takes an overlong leaf as its sibling. The
      // number of codes stays the same (-1 + 2 - 1), and two overlong leaves are settled per step.
      count[j] -= 1;
      count[j + 1] += 2;
      count[max_length] -= 1;
      overflow -= 2;
    }
    unsigned l = max_length;
    // Nodes left the heap lightest first, so handing out the lengths from the longest down gives
    // the rarest symbols the longest codes.
    for (const Node& n : nodes) {
      if (n.symbol < 0) continue;
      while (l > 0 && count[l] <= 0) --l;
      result[static_cast<std::size_t>(n.symbol)] = static_cast<std::uint8_t>(l);
      if (l > 0) count[l] -= 1;
    }
  }
  return result;
}

std::uint32_t predict_code_length_code_count(const std::vector<std::uint8_t>& cl) {
  const std::size_t m = cl.size();
  // The size of cl caps the answer too: with nine entries the prediction is at most 9.
  for (std::size_t k = std::min<std::size_t>(m, 19); k >= 5; --k) {
    unsigned sym = kCodeLengthOrder[k - 1];
    if (sym < m && cl[sym] != 0) return static_cast<std::uint32_t>(k);
  }
  return static_cast<std::uint32_t>(std::min<std::size_t>(m, 4));
}

std::uint8_t predict_tree_code_kind(const std::vector<std::uint8_t>& s, std::size_t i, bool has_prev,
                                    std::uint8_t prev) {
  const std::size_t rem = s.size() - i;
  const std::uint8_t cur = s[i];
  if (cur != 0) {
    // After a length 8, the entries 8, 8, 8 predict a repeat, while 8, 8, 7 predict a plain
    // length.
    if (has_prev && rem >= 3 && s[i] == prev && s[i + 1] == prev && s[i + 2] == prev) return 16;
    return 0;
  }
  if (rem == 1) return 0;
  // Counting stops at 11 because that already decides for kind 18.
  std::size_t limit = std::min<std::size_t>(rem, 11), zeros = 0;
  while (zeros < limit && s[i + zeros] == 0) ++zeros;
  if (zeros == 11) return 18;
  if (zeros >= 3) return 17;
  return 0;
}

std::uint8_t predict_tree_code_value(const std::vector<std::uint8_t>& s, std::size_t i, std::uint8_t kind) {
  const std::size_t rem = s.size() - i;
  const std::uint8_t cur = s[i];
  switch (kind) {
    case 16:
      // The first three entries are taken as given, since the kind may differ from the predicted
      // one. Five equal entries followed by another value return 5.
      for (std::size_t n = 3; n <= 5; ++n) {
        if (rem <= n || s[i + n] != cur) return static_cast<std::uint8_t>(n);
      }
      return 6;
    case 17:
    case 18: {
      std::size_t e = std::min<std::size_t>(rem, kind == 17 ? 10 : 138);
      std::size_t lo = kind == 17 ? 3 : 11;
      if (e <= lo) return static_cast<std::uint8_t>(lo);
      for (std::size_t o = lo; o < e; ++o) {
        if (s[i + o] != 0) return static_cast<std::uint8_t>(o);
      }
      return static_cast<std::uint8_t>(e);
    }
    default: return cur;
  }
}

}  // namespace tolvane
