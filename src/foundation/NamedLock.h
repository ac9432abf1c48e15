#pragma once

// Named locks: recursive locks shared by every object made for the same name
// in this process, acquired with a time-out in milliseconds. Objects for one
// name can be made independently, on any thread, and still exclude each
// other, because the lock lives in a process-wide registry (MutexKeeper).
//
//   static ZEV::ZEVSyncMutex lock(ZEV::String::kLFHSystemMutexName);
//   ZEV::ZEVMutexAutoLock hold(lock, -1);

#include <atomic>
#include <memory>
#include <string>

namespace ZEV {

class RecursiveTimedLock;

// Thread contract: one object may be shared by several threads. holdCount_
// counts the acquisitions made through this object and not yet released, by
// any thread; it changes only while the named lock is held by the thread
// changing it, and is atomic so that HasLock() may read it from anywhere.
// Each acquire is matched by one release on the same thread.
class ZEVMutexBase {
 public:
  explicit ZEVMutexBase(const wchar_t* name);
  virtual ~ZEVMutexBase();
  ZEVMutexBase(const ZEVMutexBase&) = delete;
  ZEVMutexBase& operator=(const ZEVMutexBase&) = delete;

  // True when the calling thread now holds the lock. A negative time-out
  // waits without limit, 0 tries once, otherwise at most that many
  // milliseconds. Recursive: the holding thread gets it again at once.
  bool AcquireLock(int timeoutMs);
  // Undoes one acquisition made through this object by the calling thread;
  // does nothing when there is none.
  void ReleaseLock();
  // True while this object counts holds.
  bool HasLock() const;
  const std::wstring& GetName() const { return name_; }

 protected:
  // Every concrete lock overrides this; the base's own asserts.
  virtual bool CommonInit();
  virtual bool AcquireLockImpl(int timeoutMs) = 0;
  virtual bool IsLockedImpl();
  virtual void ReleaseLockImpl() = 0;

  std::atomic<int> holdCount_;
  const std::wstring name_;
};

// The named lock of this process.
class ZEVSyncMutex : public ZEVMutexBase {
 public:
  explicit ZEVSyncMutex(const wchar_t* name);
  // Releases whatever this object still holds. Destroy it on the thread that
  // holds it: another thread's holds cannot be released from here.
  ~ZEVSyncMutex() override;

 protected:
  bool CommonInit() override;
  bool AcquireLockImpl(int timeoutMs) override;
  // True when any thread holds the named lock.
  bool IsLockedImpl() override;
  void ReleaseLockImpl() override;

 private:
  std::shared_ptr<RecursiveTimedLock> lock_;  // set once by CommonInit
};

// Holds a named lock for a scope. When a finite time-out runs out the scope
// holds nothing and releases nothing at its end; check OwnsLock().
class ZEVMutexAutoLock {
 public:
  ZEVMutexAutoLock(ZEVMutexBase& mutex, int timeoutMs);
  ~ZEVMutexAutoLock();
  ZEVMutexAutoLock(const ZEVMutexAutoLock&) = delete;
  ZEVMutexAutoLock& operator=(const ZEVMutexAutoLock&) = delete;

  bool OwnsLock() const { return locked_; }

 private:
  ZEVMutexBase& mutex_;
  const bool locked_;
};

}  // namespace ZEV
