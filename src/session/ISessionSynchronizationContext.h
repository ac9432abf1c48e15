#pragma once

#include <cstdint>

namespace ZEV {

// What the session uses of the synchronisation context (the bundle of hierarchies, databases
// and transfer strategy that one synchronisation uses).
//
// Thread contract: every operation may be called from any thread.
class ISessionSynchronizationContext {
 public:
  virtual ~ISessionSynchronizationContext() = default;

  // Also resets the current retry interval to it. Milliseconds; the type is the one of the
  // synchronisation context's own interval operations, so that one operation serves both.
  virtual void SetDefaultRetryTimeOut(unsigned long long milliseconds) = 0;
  virtual void SetMaxRetryTimeOut(unsigned long long milliseconds) = 0;
  // Whether the local hierarchy's workspace view was set up before.
  virtual bool IsLWVSetup() = 0;
};

}  // namespace ZEV
