#pragma once

#include <QString>
#include <memory>

#include "agent/IAgentAlerts.h"

class QMessageBox;

namespace ZEV {

// The agent's alerts as Qt message boxes. Texts go through the translation table with the
// English text as key (no table is loaded, so the key shows), except the repair alert's "No",
// which is never translated.
class QtAgentAlerts : public IAgentAlerts {
 public:
  bool AskWorkspaceRepair() override;
  bool AskResumeToShare() override;
  bool AskRestartFileManager() override;
  void ShowMisconfigured() override;
  void ShowWorkspaceVanished() override;
  void ShowStartupFailure(const std::wstring& folder, const std::wstring& reason) override;

  // The repair alert, built but not shown; its default button is "No".
  static std::unique_ptr<QMessageBox> MakeWorkspaceRepairBox();
  // The "No" and "Yes" buttons of a box from MakeWorkspaceRepairBox.
  static QString RepairNoText();
  static QString RepairYesText();
};

}  // namespace ZEV
