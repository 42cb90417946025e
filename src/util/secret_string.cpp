/*
 * Keeps a byte string in memory from allocate_secret_memory(). Growth goes through reserve(),
 * which copies into a new block and has release() wipe and free the old one. Moves hand the
 * pointer over and leave the source empty, so a block has one owner at a time.
 */
#include "util/secret_string.h"

#include <cstring>
#include <new>
#include <utility>

namespace quobra {

// The bytes read as zero, because a fresh block comes zero-filled.
SecretBytes::SecretBytes(std::size_t size) {
  reserve(size);
  size_ = size;
}

SecretBytes::SecretBytes(std::span<const std::uint8_t> bytes) { append(bytes); }

SecretBytes::SecretBytes(std::string_view text)
    : SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {}

SecretBytes::~SecretBytes() { release(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // Doubling spares a run of push_back() calls a copy each time: from 8, a need for 9 gives 16 and
  // a need for 20 gives 20.
  std::size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
  auto* fresh = static_cast<std::uint8_t*>(allocate_secret_memory(grown));
  if (fresh == nullptr) throw std::bad_alloc();
  if (size_ != 0) std::memcpy(fresh, data_, size_);
  // release() sets size_ to 0, so the length is saved first.
  std::size_t keep = size_;
  release();
  data_ = fresh;
  size_ = keep;
  capacity_ = grown;
}

void SecretBytes::append(std::span<const std::uint8_t> more) {
  if (more.empty()) return;
  reserve(size_ + more.size());
  std::memcpy(data_ + size_, more.data(), more.size());
  size_ += more.size();
}

void SecretBytes::pop_back() {
  if (size_ == 0) return;
  --size_;
  data_[size_] = 0;
}

void SecretBytes::clear() {
  wipe_memory(data_, capacity_);
  size_ = 0;
}

void SecretBytes::release() {
  if (data_ != nullptr) {
    free_secret_memory(data_, capacity_);
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace quobra
