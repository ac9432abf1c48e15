#pragma once

#include <boost/shared_ptr.hpp>

namespace ZEV {

class ISynchronizationController;
class SyncSelectFolderInfo;

// What the window flows after sign-in need of the rest of the agent: the session's local
// workspace view and folder tree, its synchronisation controller, the paused question, the
// menu's pause toggle and the desktop. The agent's implementation is AgentWindowFlowServices;
// tests give a fake tree source and synchronisation controller.
//
// Thread contract: main thread only.
class IWindowFlowServices {
 public:
  virtual ~IWindowFlowServices() = default;

  virtual bool IsLWVSetup() = 0;
  // The whole workspace's folder tree with the pending selection applied; a workspace
  // without folders gives a root without children.
  virtual boost::shared_ptr<SyncSelectFolderInfo> GetFullWorkspace() = 0;
  // Schedules every changed selection of the tree.
  virtual void WriteChangesToDB(const boost::shared_ptr<SyncSelectFolderInfo>& tree) = 0;
  // Empty without a session.
  virtual boost::shared_ptr<ISynchronizationController> SyncController() = 0;
  // Selection changes were made while synchronisation is paused: true for "Yes" (resume).
  virtual bool AskResumeForSelectionChanges() = 0;
  // The menu's pause command (it toggles: here it resumes).
  virtual void PauseSync() = 0;
  virtual void ClawToFront() = 0;
  virtual void ShowWorkspaceRootFolder() = 0;
};

}  // namespace ZEV
