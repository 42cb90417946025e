/*
 * Maps match lengths and distances to their Deflate codes, supplies the code lengths of the fixed
 * trees and expands a run-length coded list of code lengths. The lookups share one set of tables,
 * filled from the base and extra-bit constants on first use and constant afterwards.
 */
#include "tolvane/deflate/deflate_format.h"

#include <fmt/format.h>

namespace tolvane {

namespace {

struct CodeTables {
  std::array<std::uint8_t, 259> length_code{};
  std::array<std::uint8_t, 512> dist_code_low{};   // distances 1..512
  // Above 512 each code spans a multiple of 128 distances, so one entry per 128 is enough:
  // distance 1000 gives 999 >> 7 = 7, within code 19.
  std::array<std::uint8_t, 256> dist_code_high{};  // (dist-1) >> 7 for larger
  std::array<std::uint8_t, 288> fixed_lit{};
  std::array<std::uint8_t, 32> fixed_dist{};
  CodeTables() {
    for (unsigned code = 0; code < 29; ++code) {
      unsigned count = 1u << kLengthExtra[code];
      for (unsigned i = 0; i < count; ++i) {
        unsigned len = kLengthBase[code] + i;
        if (len <= 258) length_code[len] = static_cast<std::uint8_t>(code);
      }
    }
    // The range of code 27 also reaches 258 (227 + 31), but Deflate gives that length its own code
    // without extra bits.
    length_code[258] = 28;
    for (unsigned code = 0; code < 30; ++code) {
      unsigned count = 1u << kDistExtra[code];
      for (unsigned i = 0; i < count; ++i) {
        unsigned d = kDistBase[code] + i;
        if (d <= 512) dist_code_low[d - 1] = static_cast<std::uint8_t>(code);
        else dist_code_high[(d - 1) >> 7] = static_cast<std::uint8_t>(code);
      }
    }
    for (unsigned s = 0; s < 288; ++s) fixed_lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    fixed_dist.fill(5);
  }
};

const CodeTables& tables() {
  // Built on the first call; the language makes this initialisation happen once even with several
  // threads.
  static const CodeTables t;
  return t;
}

}  // namespace

std::string DeflateTokenReference::debug_text() const {
  return fmt::format("DeflateTokenReference {{ len: {}, dist: {} }}", length(), dist);
}

unsigned length_code_of(unsigned length) { return tables().length_code[length]; }

// dist must be 1 to 32768; 0 would wrap around in dist - 1.
unsigned distance_code_of(unsigned dist) {
  return dist <= 512 ? tables().dist_code_low[dist - 1] : tables().dist_code_high[(dist - 1) >> 7];
}

const std::array<std::uint8_t, 288>& fixed_literal_lengths() { return tables().fixed_lit; }
const std::array<std::uint8_t, 32>& fixed_distance_lengths() { return tables().fixed_dist; }

std::vector<std::uint8_t> expand_tree_codes(const std::vector<TreeCode>& codes) {
  std::vector<std::uint8_t> lengths;
  std::uint8_t previous = 0;
  for (const TreeCode& c : codes) {
    switch (c.kind) {
      // value is a code length for kind 0 but a count for 17 and 18: {0, 8} then {17, 3} gives 8 0
      // 0 0.
      case 0:
        lengths.push_back(c.value);
        previous = c.value;
        break;
      case 16: lengths.insert(lengths.end(), c.value, previous); break;
      case 17:
      case 18: lengths.insert(lengths.end(), c.value, 0); break;
      default: break;  // callers check kinds
    }
  }
  return lengths;
}

}  // namespace tolvane
