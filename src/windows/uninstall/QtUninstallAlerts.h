#pragma once

#include <QMessageBox>
#include <memory>

#include "uninstaller/IUninstallAlerts.h"

namespace ZEV {

// The running-agent alert as a modal Qt message box. Main thread.
class QtUninstallAlerts : public IUninstallAlerts {
 public:
  bool AskToCloseRunningAgent() override;

  // The alert, not yet shown: warning icon, "Continue" (default) and "Cancel".
  static std::unique_ptr<QMessageBox> MakeRunningAgentBox();
};

}  // namespace ZEV
