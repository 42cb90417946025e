#include "util/reserved_bytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace quobra {

ReservedBytes::ReservedBytes(std::size_t capacity, std::size_t least) {
  // Mapped directly rather than through the allocator: an allocator may
  // touch (or, under a memory checker, shadow) all of a block it hands out.
  for (std::size_t want = capacity; want >= least && want > 0; want /= 2) {
    void* p = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
      data_ = static_cast<std::uint8_t*>(p);
      capacity_ = want;
      return;
    }
  }
}

ReservedBytes::ReservedBytes(ReservedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

ReservedBytes& ReservedBytes::operator=(ReservedBytes&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

ReservedBytes::~ReservedBytes() { release(); }

void ReservedBytes::resize(std::size_t size) {
  assert(size <= capacity_);
  size_ = std::min(size, capacity_);
}

void ReservedBytes::release() {
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = size_ = 0;
}

}  // namespace quobra
