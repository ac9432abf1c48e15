/*
 * Carries out what the window flows ask for by passing each request to the running agent's
 * singletons. Nothing is kept between calls, so a new session or controller is picked up by the
 * next one. Calls that need a session throw when there is none; the others return null or do
 * nothing when their singleton is absent.
 */
#include "windows/flows/AgentWindowFlowServices.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "agent/Translation.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/tray/StatusItem.h"
#include "foundation/Exceptions.h"
#include "serverapi/localview/SyncSelectTreeSource.h"
#include "session/ISessionSynchronizationController.h"
#include "session/Session.h"

namespace ZEV {
namespace {

boost::shared_ptr<Session> CurrentSession() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  const boost::shared_ptr<Session> session = controller ? controller->GetSession() : nullptr;
  // Thrown so that the callers below can use the session without a null check.
  if (!session) {
    throw ApplicationException("ZEV::Session not available");
  }
  return session;
}

}  // namespace

bool AgentWindowFlowServices::IsLWVSetup() { return CurrentSession()->IsLWVSetup(); }

boost::shared_ptr<SyncSelectFolderInfo> AgentWindowFlowServices::GetFullWorkspace() {
  return SyncSelectTreeSource::GetFullWorkspace(CurrentSession());
}

void AgentWindowFlowServices::WriteChangesToDB(
    const boost::shared_ptr<SyncSelectFolderInfo>& tree) {
  SyncSelectTreeSource::WriteChangesToDB(tree, CurrentSession());
}

boost::shared_ptr<ISynchronizationController> AgentWindowFlowServices::SyncController() {
  const boost::shared_ptr<UIController> controller = UIController::Instance();
  // May be null, and callers have to check, unlike with the session.
  return controller ? controller->GetSyncController()
                    : boost::shared_ptr<ISynchronizationController>();
}

bool AgentWindowFlowServices::AskResumeForSelectionChanges() {
  // exec() runs its own event loop, so other events are handled while the question is open and the
  // sync state may have changed by the time it returns.
  QMessageBox box(QMessageBox::Question, Tr("Tarnwick"), Tr("Tarnwick"),
                  QMessageBox::Yes | QMessageBox::No);
  box.setInformativeText(
      Tr("You have made changes to sync selected folders and these changes won't take effect "
         "when syncing is paused. Do you want to resume the sync to make the changes take "
         "effect?"));
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void AgentWindowFlowServices::PauseSync() {
  if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
    // SelectFolderToSyncClosed calls this on a paused sync once the user agreed to resume, so it
    // relies on the call working as a toggle.
    delegate->GetStatusItem().pauseSync();
  }
}

void AgentWindowFlowServices::ClawToFront() { ZEVLinuxAppDelegate::clawToFront(); }

void AgentWindowFlowServices::ShowWorkspaceRootFolder() {
  if (const boost::shared_ptr<UIController> controller = UIController::Instance()) {
    controller->ShowWorkspaceRootFolder();
  }
}

}  // namespace ZEV
