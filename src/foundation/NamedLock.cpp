/*
 * Forwards acquire and release to the recursive lock that the registry shares per name, while each
 * object counts its own holds. Public calls pass through the base to the Impl overrides. The scope
 * guard remembers whether its acquire succeeded and releases only then.
 */
#include "foundation/NamedLock.h"

#include <cassert>

#include "foundation/NamedLockKeeper.h"
#include "foundation/NamedLockRecursive.h"

namespace ZEV {

ZEVMutexBase::ZEVMutexBase(const wchar_t* name) : holdCount_(0), name_(name ? name : L"") {}

ZEVMutexBase::~ZEVMutexBase() = default;

bool ZEVMutexBase::AcquireLock(int timeoutMs) { return AcquireLockImpl(timeoutMs); }

void ZEVMutexBase::ReleaseLock() { ReleaseLockImpl(); }

bool ZEVMutexBase::HasLock() const { return holdCount_.load() > 0; }

bool ZEVMutexBase::CommonInit() {
  assert(!"every named lock overrides CommonInit");
  return false;
}

bool ZEVMutexBase::IsLockedImpl() { return HasLock(); }

// The base is already built here, so the virtual call reaches this class's CommonInit and lock_ is
// set before the first acquire.
ZEVSyncMutex::ZEVSyncMutex(const wchar_t* name) : ZEVMutexBase(name) { CommonInit(); }

ZEVSyncMutex::~ZEVSyncMutex() {
  // Two acquires not yet released give a count of 2 and so two releases; one alone would leave the
  // recursive lock held.
  for (int held = holdCount_.exchange(0); held > 0; --held) {
    lock_->Release();
  }
}

bool ZEVSyncMutex::CommonInit() {
  lock_ = MutexKeeper::SharedMutexKeeper().FindOrAdd(name_);
  return true;
}

bool ZEVSyncMutex::AcquireLockImpl(int timeoutMs) {
  if (!lock_->Acquire(timeoutMs)) {
    return false;
  }
  ++holdCount_;
  return true;
}

bool ZEVSyncMutex::IsLockedImpl() { return HasLock() || lock_->IsHeld(); }

void ZEVSyncMutex::ReleaseLockImpl() {
  // Only the holder may lower the count, and it lowers it before letting go.
  if (holdCount_.load() > 0 && lock_->HeldByCurrentThread()) {
    --holdCount_;
    lock_->Release();
  }
}

ZEVMutexAutoLock::ZEVMutexAutoLock(ZEVMutexBase& mutex, int timeoutMs)
    : mutex_(mutex), locked_(mutex.AcquireLock(timeoutMs)) {}

ZEVMutexAutoLock::~ZEVMutexAutoLock() {
  if (locked_) {
    mutex_.ReleaseLock();
  }
}

}  // namespace ZEV
