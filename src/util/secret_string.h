#pragma once
// A password or key held in memory. The bytes live in secret memory (pages
// left out of core dumps, see secret_memory.h) and are zeroed over the whole
// capacity when the value is dropped, reassigned, grown or moved from, so no
// copy of a secret outlives its owner. Not copyable: a second copy is made on
// purpose with clone(). Running out of memory throws std::bad_alloc, as an
// ordinary allocation would.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "util/secret_memory.h"

namespace quobra {

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);
  explicit SecretBytes(std::span<const std::uint8_t> bytes);
  explicit SecretBytes(std::string_view text);
  ~SecretBytes();
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  SecretBytes clone() const { return SecretBytes(bytes()); }
  void append(std::span<const std::uint8_t> more);
  void push_back(std::uint8_t byte) { append({&byte, 1}); }
  void pop_back();
  void clear();

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::span<std::uint8_t> mutable_bytes() { return {data_, size_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

 private:
  void reserve(std::size_t capacity);
  void release();

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A password is text; the same wiping rules apply.
using SecretString = SecretBytes;

}  // namespace quobra
