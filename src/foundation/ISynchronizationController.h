#pragma once

#include "foundation/IService.h"

namespace ZEV {

// The synchronisation controller: runs the passes on its own thread. The
// implementation states which threads may call which operation.
class ISynchronizationController : public IService {
 public:
  std::wstring Service() const override { return L"Synchronization service"; }

  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume(bool synchronizeNow) = 0;
  virtual bool IsRunning() = 0;
  virtual bool IsPaused() = 0;
  virtual bool IsSynchronizing() = 0;
  virtual void SynchronizeNow(bool userRequested) = 0;
  virtual void DeleteTempFiles() = 0;
};

}  // namespace ZEV
