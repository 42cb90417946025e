#pragma once
// A growable run of bytes whose address never changes: address space for
// `capacity` bytes is reserved up front (not committed: the system supplies
// pages only where bytes are written), and the run grows and shrinks inside
// it. For a buffer that must not be copied while it grows, so that what it
// holds is all it holds. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quobra {

class ReservedBytes {
 public:
  ReservedBytes() = default;
  // Reserves room for `capacity` bytes; where the system refuses, a half, a
  // quarter… down to `least` (capacity() is 0 when even that is refused).
  ReservedBytes(std::size_t capacity, std::size_t least);
  ReservedBytes(ReservedBytes&& other) noexcept;
  ReservedBytes& operator=(ReservedBytes&& other) noexcept;
  ReservedBytes(const ReservedBytes&) = delete;
  ReservedBytes& operator=(const ReservedBytes&) = delete;
  ~ReservedBytes();

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return size_; }
  // At most capacity(); bytes a growth uncovers are zero the first time and
  // keep what they held after a shrink.
  void resize(std::size_t size);
  std::span<std::uint8_t> bytes() { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace quobra
