#pragma once

// The process-wide registry of named locks.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/NamedLockRecursive.h"

namespace ZEV {

// Maps a name to the one lock that stands for it in this process. Entries
// stay until the process ends (nothing calls RemoveNamedMutex). Thread
// contract: any thread may call any method; mutex_ guards locks_, so two
// threads making the first lock of a name at once get the same lock.
class MutexKeeper {
 public:
  // The registry, made on first use and never destroyed.
  static MutexKeeper& SharedMutexKeeper();

  // The lock registered under the name, or null.
  std::shared_ptr<RecursiveTimedLock> NamedMutex(const std::wstring& name) const;
  // Registers the lock unless another one holds the name; true when the name
  // now stands for this lock.
  bool KeepNamed(const std::wstring& name, const std::shared_ptr<RecursiveTimedLock>& lock);
  // The registered lock, made and registered first when there is none, in one
  // step under the registry's mutex.
  std::shared_ptr<RecursiveTimedLock> FindOrAdd(const std::wstring& name);
  void RemoveNamedMutex(const std::wstring& name);

 private:
  MutexKeeper() = default;

  mutable std::mutex mutex_;
  std::map<std::wstring, std::shared_ptr<RecursiveTimedLock>> locks_;  // guarded by mutex_
};

}  // namespace ZEV
