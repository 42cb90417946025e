#pragma once
// Waiting in a unit test for an effect that another thread or process brings
// about: a job finishing, a file a child writes, a flag a close sets. A test
// asserts the effect and only waits for it; how fast it came is a
// benchmark's figure, so the deadline is one that only a hang misses, even
// on a machine busy with other builds.

#include <chrono>
#include <thread>

namespace quobra::testing {

inline constexpr std::chrono::milliseconds kTestDeadline = std::chrono::minutes(1);

// Asks `condition` again after a short pause until it holds or `deadline`
// has passed; returns whether it held. It is asked once more after the
// deadline, so an effect that lands during the last pause still counts.
// Callable from any thread; `condition` runs on the calling one.
template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds deadline = kTestDeadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= give_up) return static_cast<bool>(condition());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quobra::testing
