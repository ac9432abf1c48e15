#pragma once

#include "synccontrol/ISynchronizationClock.h"

namespace ZEV {

// The real clock: std::chrono::steady_clock, so that changes of the wall-clock time neither
// hold passes back nor start them early.
class SteadySynchronizationClock : public ISynchronizationClock {
 public:
  std::int64_t NowMilliseconds() override;
  bool WaitUntil(std::condition_variable_any& condition, std::unique_lock<std::mutex>& lock,
                 std::int64_t deadline, const std::function<bool()>& woken) override;
};

}  // namespace ZEV
