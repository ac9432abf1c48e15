/*
 * Answers questions about the sync state and carries out user commands by forwarding them to the
 * UIController and the objects reached through it. Those objects are looked up again on each call
 * instead of being kept, so a call sees whatever exists at that moment. IsSignedIn and IsPaused
 * report false when a link in that chain is absent, while commands such as SyncNow throw
 * ApplicationException. Sharing is handed to mShare, which calls back for the pause state and for
 * resuming.
 */
#include "agent/AgentFileManagerController.h"

#include <QApplication>
#include <QWidget>

#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/tray/StatusItem.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "foundation/options/OptionManagement.h"
#include "session/ISessionSynchronizationController.h"
#include "session/Session.h"

namespace ZEV {

// The first callback captures this, so the controller must stay at its address for as long as
// mShare can call it. The resume callback throws if there is no synchronization controller by
// then.
AgentFileManagerController::AgentFileManagerController(
    IAgentAlerts& alerts, std::function<void(const std::string&, bool)> showSharePane)
    : mShare({&alerts, [this] { return IsPaused(); },
              [] { SyncController()->Resume(true); }, std::move(showSharePane)}) {}

boost::shared_ptr<UIController> AgentFileManagerController::Controller() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  if (!controller) {
    throw ApplicationException("UIController not available");
  }
  return controller;
}

boost::shared_ptr<ISessionSynchronizationController> AgentFileManagerController::SyncController() {
  const boost::shared_ptr<ISessionSynchronizationController> sync =
      Controller()->GetSyncController();
  if (!sync) {
    throw ApplicationException("Synchronization controller not available");
  }
  return sync;
}

// Tests each pointer before following it, because Controller() would throw where the right answer
// is simply "not signed in".
bool AgentFileManagerController::IsSignedIn() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  const boost::shared_ptr<Session> session = controller ? controller->GetSession() : nullptr;
  return session && session->IsLoggedIn();
}

std::string AgentFileManagerController::WorkspaceFolder() {
  return WideToUTF8(AppManager()->GetConfiguration()->GetWorkspaceUserFolderspec());
}

FolderStatus AgentFileManagerController::StatusForPath(const std::string& absolutePath) {
  return Controller()->GetStatusForPath(UTF8ToWide(absolutePath));
}

int AgentFileManagerController::SyncStateForPath(const std::string& relativePath) {
  return Controller()->GetSyncStateForPath(UTF8ToWide(relativePath));
}

// Avoids SyncController() so that a missing controller reads as "not paused" instead of raising an
// exception.
bool AgentFileManagerController::IsPaused() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  const boost::shared_ptr<ISessionSynchronizationController> sync =
      controller ? controller->GetSyncController() : nullptr;
  return sync && sync->IsPaused();
}

// The controller is fetched before either route is chosen, so a missing one throws even when the
// status menu would do the work.
void AgentFileManagerController::TogglePause() {
  const boost::shared_ptr<ISessionSynchronizationController> sync = SyncController();
  // Through the status menu's own pause item, so that its title and the synchronise-now row
  // follow the change.
  if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
    delegate->GetStatusItem().pauseSync();
    return;
  }
  if (sync->IsPaused()) {
    sync->Resume(true);
  } else {
    sync->Pause();
  }
  // Reached only without a delegate; the menu route has already returned.
  Controller()->RefreshApplicationIcon();
}

void AgentFileManagerController::SyncNow() { SyncController()->SynchronizeNow(true); }

void AgentFileManagerController::ShowWorkspace() { Controller()->ShowWorkspaceRootFolder(); }

// Gives an empty string while there are no options, so callers must expect one.
std::string AgentFileManagerController::HomePageLink() {
  const boost::shared_ptr<OptionManagement> options = Controller()->GetOptions();
  return options ? WideToUTF8(options->GetOptionByType(kOptionLinkHomePage).GetStringValue())
                 : std::string();
}

void AgentFileManagerController::OpenLink(const std::string& link) {
  Controller()->DisplayURLInBrowser(UTF8ToWide(link));
}

void AgentFileManagerController::StartShare(const std::string& absolutePath, bool manage) {
  mShare.Start(absolutePath, manage);
}

void AgentFileManagerController::RaiseIfPlainWindowShown() {
  // Only a plain window counts: a dialog or a tool window alone does not bring the agent up.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Compares the whole type, not a bit: Qt::Dialog (0x3) and Qt::Tool (0xb) both contain the
    // Qt::Window bit (0x1) and would pass a mask test.
    if (window->windowType() == Qt::Window && window->isVisible()) {
      ZEVLinuxAppDelegate::clawToFront();
      return;
    }
  }
}

}  // namespace ZEV
