#pragma once
// Little-endian integers in byte buffers, as every on-disk layout of the
// archive uses them.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace quobra {

template <class T>
void put_le(std::vector<std::uint8_t>& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

template <class T>
T get_le(std::span<const std::uint8_t> in) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(in[i]) << (8 * i);
  return value;
}

// The T at byte `at` of `in`; the caller has checked that sizeof(T) bytes
// stand there.
template <class T>
T get_le(std::span<const std::uint8_t> in, std::size_t at) {
  return get_le<T>(in.subspan(at, sizeof(T)));
}

}  // namespace quobra
