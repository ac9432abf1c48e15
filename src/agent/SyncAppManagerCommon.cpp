/*
 * Looks up the agent's central objects for the core, and runs the what's-new decision and the
 * workspace rebuild. The session and both controllers are fetched through the UI controller
 * singleton on every call and not kept here, while the test service is cached after its first
 * creation. The rebuild brackets the database move with a pause and a resume of synchronisation.
 */
#include "agent/SyncAppManagerCommon.h"

#include "agent/UIControllerCommon.h"
#include "agent/WorkspaceRebuild.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/ISession.h"
#include "foundation/ISyncClientTest.h"
#include "foundation/Log.h"
#include "session/ISessionSynchronizationController.h"
#include "session/Session.h"

namespace ZEV {

boost::shared_ptr<ISession> SyncAppManagerCommon::GetSessionImpl() {
  const boost::shared_ptr<UIControllerCommon> ui = UIControllerCommon::InstanceCommon();
  if (!ui) {
    throw ApplicationException("ZEV::ISession not available");
  }
  return ui->GetSession();
}

boost::shared_ptr<ISynchronizationController> SyncAppManagerCommon::GetSyncControllerImpl() {
  const boost::shared_ptr<UIControllerCommon> ui = UIControllerCommon::InstanceCommon();
  if (!ui) {
    throw ApplicationException("ZEV::UIController not available");
  }
  const boost::shared_ptr<Session> session = ui->GetSession();
  if (!session) {
    throw ApplicationException("ZEV::Session not available");
  }
  return session->GetSyncController();
}

boost::shared_ptr<IUIController> SyncAppManagerCommon::GetUIControllerImpl() {
  return UIControllerCommon::InstanceCommon();
}

boost::shared_ptr<ISyncClientTest> SyncAppManagerCommon::GetSyncClientTestImpl() {
  if (!mSyncClientTest) {
    if (!mSyncClientTestFactory) {
      ZEV_THROW(ZEVLOG::kApplication, MethodNotSupportedException());
    }
    // If the factory throws, the member stays empty and the next call tries again. Once a service
    // is held, setting another factory does not replace it.
    mSyncClientTest = mSyncClientTestFactory();
  }
  return mSyncClientTest;
}

void SyncAppManagerCommon::SetSyncClientTestFactory(SyncClientTestFactory factory) {
  mSyncClientTestFactory = std::move(factory);
}

void SyncAppManagerCommon::ShowWhatsNewPageImpl() {
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  // Both settings default to false, so a new user stops here. With HasSeenTutorial true and
  // DontShowWhatsNew absent, the page opens.
  if (!preferences->GetBoolSetting(L"HasSeenTutorial", false)) {
    return;
  }
  if (!preferences->GetBoolSetting(L"DontShowWhatsNew", false)) {
    ShowWhatsNewUI();
  }
}

bool SyncAppManagerCommon::RebuildWorkspaceImpl() {
  bool result = false;
  try {
    const boost::shared_ptr<UIControllerCommon> ui = UIControllerCommon::InstanceCommon();
    if (!ui) {
      return false;
    }
    const boost::shared_ptr<ISessionSynchronizationController> controller = ui->GetSyncController();
    if (!controller) {
      return false;
    }
    // Remembering the earlier state keeps a pause the user had chosen: a successful rebuild then
    // leaves synchronisation paused.
    const bool wasPaused = controller->IsPaused();
    if (!wasPaused) {
      controller->Pause();
      ui->RefreshApplicationIcon();
    }
    result = WorkspaceRebuild(GetConfiguration(), controller).Run();
    if (result && !wasPaused) {
      controller->Resume(true);
      ui->RefreshApplicationIcon();
    }
  } catch (...) {
    // An exception from Resume or from the icon refresh also ends here, so a false result does not
    // prove that the databases stayed where they were.
    WorkspaceRebuild::LogFailure(L"Rebuild workspace");
    result = false;
  }
  return result;
}

}  // namespace ZEV
