#pragma once
// The seeded generator behind every random placement in a scene
// (xorshift64* on a scrambled seed), so a picture is the same on every run
// and every machine. One generator serves one painter or star field.

#include <cstdint>

namespace quobra::scenes {

class SceneRng {
 public:
  explicit SceneRng(std::uint64_t seed) : state_((seed * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL) | 1u) {}

  std::uint64_t next_u64() {
    std::uint64_t x = state_;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state_ = x;
    return x * 0x2545F4914F6CDD1DULL;
  }

  // The upper 32 bits as a float (rounded to 24 bits) times 2^-32: 0 ... 1,
  // and 1 itself can come out through the rounding.
  float next_f32() { return static_cast<float>(static_cast<std::uint32_t>(next_u64() >> 32)) * 0x1p-32f; }

  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

}  // namespace quobra::scenes
