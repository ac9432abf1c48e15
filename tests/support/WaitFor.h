#pragma once

// Waiting for a condition that another thread brings about. Tests wait for
// the state they need, never for a guessed time; the limit only ends a test
// that would otherwise hang.

#include <chrono>
#include <thread>

namespace ZEVTest {

// Polls until the condition holds (true) or the limit passes (false).
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace ZEVTest
