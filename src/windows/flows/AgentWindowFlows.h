#pragma once

#include <QPointer>
#include <boost/shared_ptr.hpp>
#include <memory>

#include "agent/IAgentWindowFlows.h"
#include "windows/selectivesync/SelectiveSyncWindowController.h"
#include "windows/tutorial/TutorialWindowController.h"
#include "windows/whatsnew/WhatsNewWindowController.h"
#include "windows/selectivesync/ISelectiveSyncWindowHost.h"
#include "windows/tutorial/ITutorialWindowHost.h"

namespace ZEV {

class IWindowFlowServices;

// The windows between a first sign-in and synchronisation: the folder choice waits for the
// local workspace view (state 0), is filled (state 1) and, confirmed or closed, is followed by
// the tutorial, whose opening resumes synchronisation unless the user paused it. Also the
// menu's folder choice (state 2), the debug rows' windows without folders, and the what's-new
// page.
//
// The flows create, hold and release the windows; a window is released (hidden, deleted
// later) from inside its own report, so releasing never deletes the caller under it. A
// debug window is held apart: closing it changes nothing of the real folder choice.
//
// Thread contract: main thread only.
class AgentWindowFlows : public IAgentWindowFlows,
                         public ISelectiveSyncWindowHost,
                         public ITutorialWindowHost {
 public:
  explicit AgentWindowFlows(boost::shared_ptr<IWindowFlowServices> services);
  ~AgentWindowFlows() override;

  void LoginWindowClosed() override;
  void LWVSetupComplete() override;
  void LWVSetupConnectionError() override;
  void LWVSetupError() override;
  void ShowSelectFolderToSync() override;
  void ShowSelectiveSyncWindow(int state) override;
  void SelectFolderToSyncClosed(bool confirmed) override;
  void ConnectionErrorEnd() override;
  void ShowTutorialWindow() override;
  void TutorialWindowClosed() override;
  void ShowWhatsNewUI() override;
  void ShowWorkspaceRootFolder() override;

  // Deletes every window held, at once; for the end of the event loop.
  void CloseWindows();

  // The windows held; null when none is.
  SelectiveSyncWindowController* selectiveSyncWindow() const { return mSelectiveSync; }
  SelectiveSyncWindowController* debugSelectiveSyncWindow() const { return mDebugSelectiveSync; }
  TutorialWindowController* tutorialWindow() const { return mTutorial; }
  WhatsNewWindowController* whatsNewWindow() const { return mWhatsNew; }

 private:
  class DebugWindowHost;
  void ReleaseSelectiveSyncWindow();
  void ReleaseDebugWindow();

  boost::shared_ptr<IWindowFlowServices> mServices;
  std::unique_ptr<DebugWindowHost> mDebugHost;
  QPointer<SelectiveSyncWindowController> mSelectiveSync;
  QPointer<SelectiveSyncWindowController> mDebugSelectiveSync;
  QPointer<TutorialWindowController> mTutorial;
  QPointer<WhatsNewWindowController> mWhatsNew;
  // The first choice was closed while it waited for the workspace's folders: when they come (or
  // fail to), go on as after closing the filled choice, keeping every folder.
  bool mFirstChoiceClosedEarly = false;
};

}  // namespace ZEV
