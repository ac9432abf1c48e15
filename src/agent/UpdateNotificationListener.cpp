/*
 * Passes an update notice first to the UI controller and then to the status area.
 */
#include "agent/UpdateNotificationListener.h"

#include "agent/UIController.h"
#include "agent/syncstate/IAppSystemArea.h"
#include "session/Session.h"

namespace ZEV {

UpdateNotificationListener::UpdateNotificationListener(boost::shared_ptr<IAppSystemArea> statusArea)
    : mStatusArea(std::move(statusArea)) {}

void UpdateNotificationListener::OnUpdateAvailable(bool mandatory) {
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  // Without a UI controller the whole notice is dropped, and the status area is not told either.
  if (!ui) {
    return;
  }
  if (mandatory) {
    if (const boost::shared_ptr<Session> session = ui->GetSession()) {
      session->Stop();
    }
  }
  ui->DoInstallUpdatePrompt();
  if (mStatusArea) {
    mStatusArea->NotifyUpdatesAvailable(mandatory);
  }
}

}  // namespace ZEV
