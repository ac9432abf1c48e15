#include "synccontrol/SteadySynchronizationClock.h"

#include <chrono>

namespace ZEV {

std::int64_t SteadySynchronizationClock::NowMilliseconds() {
  // Rounded up: a reading is never behind the moment it was taken, so a deadline counted from
  // it is never early. Truncated, a wait of a second ended up to a millisecond short, and the
  // retest two such waits after a change's wake-up read exactly the change's time plus the
  // quiet period, which still holds the pass back: whether it ran then or a second later was
  // left to sub-millisecond scheduling jitter.
  return std::chrono::ceil<std::chrono::milliseconds>(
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
