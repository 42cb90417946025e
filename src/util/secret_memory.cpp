#include "util/secret_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include <sodium.h>

namespace quobra {
namespace {

std::size_t page_size() {
  static const std::size_t size = [] {
    long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return size;
}

// The mapping's length: whole pages, never less than asked. Zero on overflow.
std::size_t mapped_length(std::size_t size) {
  const std::size_t page = page_size();
  if (size > static_cast<std::size_t>(-1) - page) return 0;
  return (size + page - 1) / page * page;
}

}  // namespace

void wipe_memory(void* data, std::size_t size) {
  if (data != nullptr && size != 0) sodium_memzero(data, size);
}

void* allocate_secret_memory(std::size_t size) {
  if (size == 0) return nullptr;
  const std::size_t length = mapped_length(size);
  if (length == 0) return nullptr;
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // Without the mark the block is still usable and still wiped; a kernel too
  // old to know it is the only way this fails on a fresh private mapping.
  (void)::madvise(block, length, MADV_DONTDUMP);
  return block;
}

namespace {
std::atomic<SecretReleaseObserver> g_release_observer{nullptr};
}  // namespace

void observe_secret_releases_for_tests(SecretReleaseObserver observer) { g_release_observer.store(observer); }

void free_secret_memory(void* block, std::size_t size) {
  if (block == nullptr) return;
  const std::size_t length = mapped_length(size);
  // Only the bytes that were handed out can have been written.
  wipe_memory(block, size);
  if (auto* look = g_release_observer.load()) look(block, size);
  ::munmap(block, length);
}

}  // namespace quobra
