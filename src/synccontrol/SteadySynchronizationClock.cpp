#include "synccontrol/SteadySynchronizationClock.h"

#include <chrono>

namespace ZEV {

std::int64_t SteadySynchronizationClock::NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool SteadySynchronizationClock::WaitUntil(std::condition_variable_any& condition,
                                           std::unique_lock<std::mutex>& lock,
                                           std::int64_t deadline,
                                           const std::function<bool()>& woken) {
  const std::chrono::steady_clock::time_point until{std::chrono::milliseconds(deadline)};
  return condition.wait_until(lock, until, woken);
}

}  // namespace ZEV
