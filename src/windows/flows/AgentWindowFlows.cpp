/*
 * Decides which agent window comes next: after login the choice of folders or the tutorial, and on
 * request the folder choice again, the what's-new page or a debug window. Session events and
 * window closings arrive as separate calls, and the user may close the waiting window before the
 * folders come; mFirstChoiceClosedEarly remembers this until the session reports back. The paths
 * of the first setup end in ShowTutorialWindow, which also starts synchronisation. Session,
 * database and sync work goes through the services object.
 */
#include "windows/flows/AgentWindowFlows.h"

#include "foundation/IPreferences.h"
#include "foundation/ISynchronizationController.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "serverapi/localview/SyncSelectFolderInfo.h"
#include "windows/flows/IWindowFlowServices.h"

namespace ZEV {
namespace {

// Hidden now, deleted once control is back in the event loop: the window may be the caller.
template <typename Window>
void Release(QPointer<Window>& window) {
  if (window) {
    window->hide();
    window->deleteLater();
    // The pointer would clear itself only at the actual deletion; cleared now, it lets a new
    // window be made at once.
    window = nullptr;
  }
}

}  // namespace

// A debug window reports here: closing it only releases it.
class AgentWindowFlows::DebugWindowHost : public ISelectiveSyncWindowHost {
 public:
  explicit DebugWindowHost(AgentWindowFlows& flows) : mFlows(flows) {}
  void SelectFolderToSyncClosed(bool) override { mFlows.ReleaseDebugWindow(); }
  void ConnectionErrorEnd() override { mFlows.ReleaseDebugWindow(); }

 private:
  AgentWindowFlows& mFlows;
};

// The debug host only stores the reference, so it may be given this object while it is still being
// built.
AgentWindowFlows::AgentWindowFlows(boost::shared_ptr<IWindowFlowServices> services)
    : mServices(std::move(services)), mDebugHost(std::make_unique<DebugWindowHost>(*this)) {}

AgentWindowFlows::~AgentWindowFlows() { CloseWindows(); }

// Deleted at once, not through Release: the windows were given references to this object or its
// debug host, and a deferred deletion could come after both are gone. This must therefore not be
// called from one of these windows' own handlers.
void AgentWindowFlows::CloseWindows() {
  delete mSelectiveSync.data();
  delete mDebugSelectiveSync.data();
  delete mTutorial.data();
  delete mWhatsNew.data();
}

void AgentWindowFlows::LoginWindowClosed() {
  if (mServices->IsLWVSetup()) {
    ShowTutorialWindow();
    return;
  }
  if (!mSelectiveSync) {
    mSelectiveSync = new SelectiveSyncWindowController(*this);
    mSelectiveSync->run();
    // State 0 waits for the folder list, 1 is the first choice once LWVSetupComplete has delivered
    // it, and 2 is a later change from ShowSelectFolderToSync.
    mSelectiveSync->setState(0);
  }
}

void AgentWindowFlows::LWVSetupComplete() {
  // The user closed the waiting window, so the folders are not offered; the flow goes straight on
  // to the tutorial and the start of synchronisation.
  if (!mSelectiveSync && mFirstChoiceClosedEarly) {
    mFirstChoiceClosedEarly = false;
    ShowTutorialWindow();
    return;
  }
  const boost::shared_ptr<SyncSelectFolderInfo> tree = mServices->GetFullWorkspace();
  if (!tree || tree->Children().empty()) {
    // Nothing to choose from.
    ShowTutorialWindow();
    ReleaseSelectiveSyncWindow();
    return;
  }
  if (mSelectiveSync) {
    mSelectiveSync->setData(tree);
    mSelectiveSync->setState(1);
  }
}

// An open window deals with the error itself. If it was closed early, the flow ends here instead;
// with neither, nothing happens.
void AgentWindowFlows::LWVSetupConnectionError() {
  if (mSelectiveSync) {
    mSelectiveSync->connectionError();
  } else if (mFirstChoiceClosedEarly) {
    ConnectionErrorEnd();
  }
}

void AgentWindowFlows::LWVSetupError() {
  mFirstChoiceClosedEarly = false;
  ShowTutorialWindow();
  ReleaseSelectiveSyncWindow();
}

void AgentWindowFlows::ShowSelectFolderToSync() {
  if (mSelectiveSync) {
    // A window already open keeps its state and data, so a first choice in progress is not turned
    // into a later change.
    mSelectiveSync->deminiaturize();
  } else {
    mSelectiveSync = new SelectiveSyncWindowController(*this);
    mSelectiveSync->run();
    mSelectiveSync->setData(mServices->GetFullWorkspace());
    mSelectiveSync->setState(2);
  }
  mServices->ClawToFront();
}

void AgentWindowFlows::ShowSelectiveSyncWindow(int state) {
  if (!mDebugSelectiveSync) {
    mDebugSelectiveSync = new SelectiveSyncWindowController(*mDebugHost);
  }
  mDebugSelectiveSync->run();
  mDebugSelectiveSync->setState(state);
}

void AgentWindowFlows::SelectFolderToSyncClosed(bool confirmed) {
  // Read before the window is released below, as the state is gone with the pointer.
  const bool firstChoice = mSelectiveSync && mSelectiveSync->state() == 1;
  // Closed before there was anything to choose: the session is still fetching the folders, and
  // only their arrival may start synchronisation.
  mFirstChoiceClosedEarly = mSelectiveSync && mSelectiveSync->state() == 0;
  if (mSelectiveSync) {
    // Without data, as when the folders never arrived, there is nothing to write even if
    // confirmed.
    if (confirmed && mSelectiveSync->data()) {
      mServices->WriteChangesToDB(mSelectiveSync->data());
      const boost::shared_ptr<ISynchronizationController> controller = mServices->SyncController();
      if (controller && controller->IsPaused() && mServices->AskResumeForSelectionChanges()) {
        mServices->PauseSync();
      }
      // Asked again because the answer above may have ended the pause. If the user said no, the
      // sync is still paused and the changes are saved but not synchronised now.
      if (controller && !controller->IsPaused()) {
        controller->SynchronizeNow(true);
      }
    }
    ReleaseSelectiveSyncWindow();
  }
  if (firstChoice) {
    ShowTutorialWindow();
  }
}

void AgentWindowFlows::ConnectionErrorEnd() {
  mFirstChoiceClosedEarly = false;
  ReleaseSelectiveSyncWindow();
  ShowTutorialWindow();
}

void AgentWindowFlows::ShowTutorialWindow() {
  // Where synchronisation begins after the first choice of folders.
  if (const boost::shared_ptr<ISynchronizationController> controller =
          mServices->SyncController()) {
    // Comes before the tutorial check, so synchronisation also starts for a user who has already
    // seen the tutorial. A paused controller is left alone.
    if (!controller->IsPaused()) {
      controller->Resume(true);
    }
  }
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  if (preferences->GetBoolSetting(HASSEENTUTORIAL, false)) {
    return;
  }
  // A new user never gets the what's-new page.
  preferences->SetSetting(HASSEENTUTORIAL, true);
  preferences->SetSetting(DONTSHOWWHATSNEW, true);
  Release(mTutorial);
  mTutorial = new TutorialWindowController(*this);
  mTutorial->run();
}

void AgentWindowFlows::TutorialWindowClosed() { Release(mTutorial); }

void AgentWindowFlows::ShowWhatsNewUI() {
  Release(mWhatsNew);
  // Made without a host, so its closing is not reported here; the pointer is dealt with at the
  // next call or in CloseWindows.
  mWhatsNew = new WhatsNewWindowController();
  mWhatsNew->run();
}

void AgentWindowFlows::ShowWorkspaceRootFolder() { mServices->ShowWorkspaceRootFolder(); }

void AgentWindowFlows::ReleaseSelectiveSyncWindow() { Release(mSelectiveSync); }

void AgentWindowFlows::ReleaseDebugWindow() { Release(mDebugSelectiveSync); }

}  // namespace ZEV
