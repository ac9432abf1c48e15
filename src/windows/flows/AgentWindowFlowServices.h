#pragma once

#include "windows/flows/IWindowFlowServices.h"

namespace ZEV {

// The window flows' services in the running agent: the UI controller singleton's session
// (looked up at each call), the selective-sync tree source, a modal question, the status
// item's pause toggle and the application delegate.
//
// Thread contract: main thread only.
class AgentWindowFlowServices : public IWindowFlowServices {
 public:
  bool IsLWVSetup() override;
  boost::shared_ptr<SyncSelectFolderInfo> GetFullWorkspace() override;
  void WriteChangesToDB(const boost::shared_ptr<SyncSelectFolderInfo>& tree) override;
  boost::shared_ptr<ISynchronizationController> SyncController() override;
  bool AskResumeForSelectionChanges() override;
  void PauseSync() override;
  void ClawToFront() override;
  void ShowWorkspaceRootFolder() override;
};

}  // namespace ZEV
