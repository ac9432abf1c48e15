#pragma once

namespace ZEV {

// The status area: how synchronisation listeners reach the status item.
//
// Thread contract: called on the main thread only; listeners on other
// threads hand their calls to the main-thread marshaller.
class IAppSystemArea {
 public:
  virtual void OnSynchronizationStarted() = 0;
  virtual void OnSynchronizationComplete() = 0;
  virtual void NotifyUpdatesAvailable(bool mandatory) = 0;
  virtual ~IAppSystemArea() = default;
};

}  // namespace ZEV
