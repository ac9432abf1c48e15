#pragma once

namespace ZEV {

// Told that its thread is about to block on something outside it: a server's answer, another
// thread's work, a pause. Used by code that keeps writes open for a later commit, which must
// commit them first: no transaction may stay open while its thread waits.
class IBeforeWait {
 public:
  IBeforeWait() = default;
  virtual ~IBeforeWait() = default;
  IBeforeWait(const IBeforeWait&) = delete;
  IBeforeWait& operator=(const IBeforeWait&) = delete;

  // Must not throw: it runs at the start of waits that hold locks of their own.
  virtual void BeforeWait() noexcept = 0;
};

}  // namespace ZEV
