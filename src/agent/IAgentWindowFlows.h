#pragma once

namespace ZEV {

// The windows that follow a sign-in (folder choice, tutorial) and the what's-new page, as the
// UI controller hands its window calls on. The program gives the windows' implementation;
// without one the controller only logs these calls.
//
// Thread contract: main thread only.
class IAgentWindowFlows {
 public:
  virtual ~IAgentWindowFlows() = default;

  // After a successful sign-in: the tutorial when the local workspace view is set up, else
  // the folder choice waiting for it.
  virtual void LoginWindowClosed() = 0;
  // The outcome of the first population of the local workspace view.
  virtual void LWVSetupComplete() = 0;
  virtual void LWVSetupConnectionError() = 0;
  virtual void LWVSetupError() = 0;
  // The menu's folder choice.
  virtual void ShowSelectFolderToSync() = 0;
  // The debug rows: the folder-choice window in state 1, 2 or 3, without folders.
  virtual void ShowSelectiveSyncWindow(int state) = 0;
  virtual void SelectFolderToSyncClosed(bool confirmed) = 0;
  virtual void ConnectionErrorEnd() = 0;
  // Resumes synchronisation unless paused; opens the tutorial once per user.
  virtual void ShowTutorialWindow() = 0;
  virtual void TutorialWindowClosed() = 0;
  virtual void ShowWhatsNewUI() = 0;
};

}  // namespace ZEV
