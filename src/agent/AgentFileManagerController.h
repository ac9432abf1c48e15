#pragma once

#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>

#include "agent/IFileManagerController.h"
#include "agent/ShareRequest.h"

namespace ZEV {

class IAgentAlerts;
class ISessionSynchronizationController;
class UIController;

// The file-manager service's controller in the agent: answers from the UI controller (its
// session, status cache and folder information), the configuration's workspace folder and the
// session's synchronisation controller, and acts through them. Before the launch has made the
// UI controller, or without a session, it answers as signed out, not paused, and its actions
// throw.
//
// Thread contract: main thread.
class AgentFileManagerController : public IFileManagerController {
 public:
  // showSharePane opens the share window on the managing pane (manage) or the sharing pane.
  AgentFileManagerController(IAgentAlerts& alerts,
                             std::function<void(const std::string& path, bool manage)>
                                 showSharePane);

  bool IsSignedIn() override;
  std::string WorkspaceFolder() override;
  FolderStatus StatusForPath(const std::string& absolutePath) override;
  int SyncStateForPath(const std::string& relativePath) override;
  bool IsPaused() override;
  void TogglePause() override;
  void SyncNow() override;
  void ShowWorkspace() override;
  std::string HomePageLink() override;
  void OpenLink(const std::string& link) override;
  void StartShare(const std::string& absolutePath, bool manage) override;
  void RaiseIfPlainWindowShown() override;

 private:
  // Throw ApplicationException when there is none.
  static boost::shared_ptr<UIController> Controller();
  static boost::shared_ptr<ISessionSynchronizationController> SyncController();

  ShareRequest mShare;
};

}  // namespace ZEV
