#pragma once

#include "foundation/IService.h"

namespace ZEV {

// The scripted-test service. Each request returns at once on the caller's
// thread (the main thread for script commands); its outcome is written later
// or at once to the result file of its request ID.
class ISyncClientTest : public IService {
 public:
  std::wstring Service() const override { return L"Synch client test service"; }

  virtual void PauseSync(unsigned requestId, bool abortSync) = 0;
  virtual void EnableSync(unsigned requestId, bool forceFullSync) = 0;
  virtual void IsSyncPaused(unsigned requestId) = 0;
  virtual void SyncNotify(unsigned requestId, bool forceFullSync) = 0;
  virtual void SyncNow(unsigned requestId, bool forceFullSync) = 0;
  virtual void Shutdown(unsigned requestId, bool forceKillSync) = 0;
};

}  // namespace ZEV
