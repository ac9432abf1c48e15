#pragma once

#include "agent/syncstate/IAppSystemArea.h"

namespace ZEV {

// The agent's status area: passes the synchronisation listeners' start and end of a pass on
// to the application delegate's status item. Update notices have nothing to show here.
//
// Thread contract: main thread only (the listeners marshal their calls there).
class StatusArea : public IAppSystemArea {
 public:
  void OnSynchronizationStarted() override;
  void OnSynchronizationComplete() override;
  void NotifyUpdatesAvailable(bool) override {}
};

}  // namespace ZEV
