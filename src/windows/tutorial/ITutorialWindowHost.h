#pragma once

namespace ZEV {

// Whom the tutorial window reports to: the UI controller's window flow in the agent, a
// recorder in tests. The host may release the window from inside TutorialWindowClosed (it
// must delete it later, not at once).
//
// Thread contract: main thread.
class ITutorialWindowHost {
 public:
  virtual ~ITutorialWindowHost() = default;

  // Opens the workspace folder in the file manager.
  virtual void ShowWorkspaceRootFolder() = 0;
  // The tutorial was finished or closed.
  virtual void TutorialWindowClosed() = 0;
};

}  // namespace ZEV
