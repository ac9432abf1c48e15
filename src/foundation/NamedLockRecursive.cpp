#include "foundation/NamedLockRecursive.h"

#include <chrono>

namespace ZEV {

bool RecursiveTimedLock::Acquire(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return true;
  }
  const auto isFree = [this] { return depth_ == 0; };
  ++waiters_;
  bool free = true;
  if (timeoutMs < 0) {
    released_.wait(lock, isFree);
  } else {
    free = released_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isFree);
  }
  --waiters_;
  if (!free) {
    return false;
  }
  owner_ = self;
  depth_ = 1;
  return true;
}

bool RecursiveTimedLock::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) {
    return false;
  }
  if (--depth_ == 0) {
    owner_ = std::thread::id();
    released_.notify_one();
  }
  return true;
}

bool RecursiveTimedLock::HeldByCurrentThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

bool RecursiveTimedLock::IsHeld() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return depth_ > 0;
}

int RecursiveTimedLock::Waiters() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiters_;
}

}  // namespace ZEV
