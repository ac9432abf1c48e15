/*
 * Maps each name to one shared lock, with a single mutex guarding lookups and changes. Callers
 * receive shared ownership, so a lock outlives its removal from the map while an object still uses
 * it.
 */
#include "foundation/NamedLockKeeper.h"

namespace ZEV {

MutexKeeper& MutexKeeper::SharedMutexKeeper() {
  // Never destroyed: locks may still be taken while static objects go away.
  static MutexKeeper* const keeper = new MutexKeeper();
  return *keeper;
}

std::shared_ptr<RecursiveTimedLock> MutexKeeper::NamedMutex(const std::wstring& name) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const auto found = locks_.find(name);
  return found == locks_.end() ? nullptr : found->second;
}

bool MutexKeeper::KeepNamed(const std::wstring& name,
                            const std::shared_ptr<RecursiveTimedLock>& lock) {
  std::lock_guard<std::mutex> guard(mutex_);
  // emplace never replaces an entry: the result is false when the name already has a different
  // lock.
  const auto inserted = locks_.emplace(name, lock);
  return inserted.first->second == lock;
}

std::shared_ptr<RecursiveTimedLock> MutexKeeper::FindOrAdd(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(mutex_);
  // A new name starts as a null pointer, filled under the same guard so that two threads cannot
  // create two locks.
  std::shared_ptr<RecursiveTimedLock>& lock = locks_[name];
  if (!lock) {
    lock = std::make_shared<RecursiveTimedLock>();
  }
  return lock;
}

void MutexKeeper::RemoveNamedMutex(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(mutex_);
  locks_.erase(name);
}

}  // namespace ZEV
