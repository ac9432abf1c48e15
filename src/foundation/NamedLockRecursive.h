#pragma once

// A recursive lock with time-outs that knows which thread holds it.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace ZEV {

// Thread contract: any thread may call any method. mutex_ guards owner_ and
// depth_; released_ is signalled when depth_ drops to 0. Only the holding
// thread can release, so a release by another thread is refused instead of
// corrupting the state. waiters_ counts the threads inside a wait.
class RecursiveTimedLock {
 public:
  RecursiveTimedLock() = default;
  RecursiveTimedLock(const RecursiveTimedLock&) = delete;
  RecursiveTimedLock& operator=(const RecursiveTimedLock&) = delete;

  // Waits without limit for a negative time-out, tries once for 0, else waits
  // at most that many milliseconds. The holder gets the lock again at once.
  bool Acquire(int timeoutMs);
  // Undoes one Acquire of the calling thread; false when it holds nothing.
  bool Release();
  bool HeldByCurrentThread() const;
  bool IsHeld() const;
  // How many threads wait in Acquire right now; lets a caller see that a
  // thread is blocked on the lock rather than guess it from elapsed time.
  int Waiters() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;  // guarded by mutex_; meaningful while depth_ > 0
  int depth_ = 0;          // guarded by mutex_
  int waiters_ = 0;        // guarded by mutex_
};

}  // namespace ZEV
