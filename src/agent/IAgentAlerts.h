#pragma once

#include <string>

namespace ZEV {

// The modal alerts of the agent's start-up, shut-down and UI controller. Each returns when the
// user has answered. The program shows real dialogs (QtAgentAlerts); logic tests answer them.
//
// Thread contract: main thread only.
class IAgentAlerts {
 public:
  virtual ~IAgentAlerts() = default;

  // The workspace repair question; true for "Yes" (repair), false for "No" (quit).
  virtual bool AskWorkspaceRepair() = 0;
  // Sharing was asked for while synchronisation is paused; true for "Yes" (resume and share).
  virtual bool AskResumeToShare() = 0;
  // A replaced file manager extension stays loaded until the file manager restarts, which
  // closes its windows; true for "Restart" (the file manager is told to quit).
  virtual bool AskRestartFileManager() = 0;
  // An empty server address: the agent cannot sign in.
  virtual void ShowMisconfigured() = 0;
  // The workspace folder vanished while synchronising; the agent exits after it.
  virtual void ShowWorkspaceVanished() = 0;
  // Start-up cannot go on; the agent exits with status 1 after it. folder may be empty when
  // the failure concerns no folder.
  virtual void ShowStartupFailure(const std::wstring& folder, const std::wstring& reason) = 0;
};

}  // namespace ZEV
