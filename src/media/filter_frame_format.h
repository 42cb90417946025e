#pragma once
// The framing of every filtered entry's data: frames of [u32 LE length ≥ 1]
// [that many bytes], ended by a u32 0. Frame boundaries mean nothing; the
// filtered stream is the concatenation of the frame bytes.

#include <cstddef>
#include <cstdint>

namespace quobra {

inline constexpr std::size_t kFrameWriterCapacity = 0x20000;  // reserved when a writer starts
inline constexpr std::size_t kFrameEmitThreshold = 65536;     // a frame goes out once this much is buffered
inline constexpr std::size_t kFrameSkipPiece = 8192;
inline constexpr std::size_t kFrameCopyPiece = 65536;

}  // namespace quobra
