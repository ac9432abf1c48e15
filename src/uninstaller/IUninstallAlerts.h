#pragma once

namespace ZEV {

// The one question the uninstaller asks while it works. Main thread.
class IUninstallAlerts {
 public:
  virtual ~IUninstallAlerts() = default;
  // "Tarnwick Desktop App is running": true for Continue (the agent is asked to quit), false
  // for Cancel (the uninstaller quits without a change).
  virtual bool AskToCloseRunningAgent() = 0;
};

}  // namespace ZEV
