#include "http/ServerContext.h"

#include <chrono>

namespace ZEVRef {

void ServerContext::SleepUnlessStopping(std::int64_t milliseconds) {
  std::unique_lock<std::mutex> lock(sleepMutex_);
  sleepCondition_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [this] { return stopping_; });
}

void ServerContext::WakeSleepers() {
  {
    std::lock_guard<std::mutex> lock(sleepMutex_);
    stopping_ = true;
  }
  sleepCondition_.notify_all();
}

}  // namespace ZEVRef
