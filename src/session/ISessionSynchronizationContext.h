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

  // Also resets the current retry interval to it. Milliseconds.
  virtual void SetDefaultRetryTimeOut(std::uint64_t milliseconds) = 0;
  virtual void SetMaxRetryTimeOut(std::uint64_t milliseconds) = 0;
  // Whether the local hierarchy's workspace view was set up before.
  virtual bool IsLWVSetup() = 0;
};

}  // namespace ZEV
