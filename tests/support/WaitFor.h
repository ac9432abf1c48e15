#pragma once

#include <chrono>
#include <thread>

namespace ZEVTest {

// Polls condition until it holds; false when limit passed first. For state
// that another thread or process changes; the limit is only a safety net.
template <typename Condition>
bool WaitFor(Condition condition,
             std::chrono::steady_clock::duration limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace ZEVTest
