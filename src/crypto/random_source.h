#pragma once
// Secure random bytes from the kernel (getrandom). A failure is reported, never
// papered over: a salt or nonce of zeros would silently weaken every archive
// written with it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "job/command_error.h"

namespace quobra {

// Fills out completely or fails with Fatal "Cannot get random bytes: {}".
// Blocks until the kernel's pool is initialised. Any thread may call it.
std::expected<void, CommandError> fill_random(std::span<std::uint8_t> out);

// Test seam: the raw source behind fill_random. It returns the number of bytes
// written (possibly fewer than asked) or -1 with errno set, like getrandom(2).
using RandomSourceFn = long (*)(void* buffer, std::size_t length);

// Replaces the source for the lifetime of the guard (tests only; not
// thread-safe against concurrent fill_random calls).
class ScopedRandomSource {
 public:
  explicit ScopedRandomSource(RandomSourceFn source);
  ~ScopedRandomSource();
  ScopedRandomSource(const ScopedRandomSource&) = delete;
  ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

 private:
  RandomSourceFn previous_;
};

}  // namespace quobra
