#pragma once

#include <chrono>
#include <string>

namespace ZEV {

// One agent per user: two agents would run two synchronisation engines on one workspace. The
// lock is an flock on a lock file in the agent's runtime folder; the kernel drops it when the
// process ends, however it ends, so a crashed agent never blocks the next one.
//
// Thread contract: one thread uses an object.
class InstanceLock {
 public:
  explicit InstanceLock(std::string path);
  ~InstanceLock();  // releases the lock
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this object now holds the lock; false when another process holds it. Throws
  // StartupProblem when the lock file cannot be opened.
  bool TryAcquire();
  // Tries again until the limit passes: a new version started by an update waits so for the
  // agent that started it to end.
  bool AcquireWithin(std::chrono::steady_clock::duration limit);

 private:
  std::string mPath;
  int mFd = -1;
};

}  // namespace ZEV
