#pragma once
// PPMd variant I (revision 2) as it appears inside a PPMd block: the range
// coder's output for the file bytes, then the end mark (an escape out of the
// order-0 context) and the four flush bytes of the range encoder. The range
// decoder starts by reading four bytes big-endian. The model is rebuilt from
// empty whenever its memory runs out ("restart"), on both sides alike.

#include <cstdint>

namespace quobra {

inline constexpr unsigned kPpmdMinOrder = 2;
inline constexpr unsigned kPpmdMaxOrder = 16;
// The largest model memory: offsets into it, text and units included, stay
// 32-bit.
inline constexpr std::uint32_t kPpmdMaxMemory = 0xFFFFFFFFu - 12 * 3;

// What decode_symbol reports besides a byte value.
inline constexpr int kPpmdEndMark = -1;
inline constexpr int kPpmdDataError = -2;

}  // namespace quobra
