#include "agent/Bootstrapper.h"

#include "agent/IAgentWindowFlows.h"
#include "agent/SyncAppManager.h"
#include "agent/testhooks/SyncApplicationTest.h"

namespace ZEV {

Bootstrapper::Bootstrapper(UIController::Parts parts) : mParts(std::move(parts)) {}

void Bootstrapper::StartApplication() {
  mAppManager = SyncAppManager::CreateAppManager();
  mAppManager->SetSyncClientTestFactory([] {
    return boost::shared_ptr<ISyncClientTest>(SyncApplicationTest::Create());
  });
  if (const boost::shared_ptr<IAgentWindowFlows> flows = mParts.windowFlows) {
    mAppManager->SetWhatsNewOpener([flows] { flows->ShowWhatsNewUI(); });
  }
  mAppManager->Startup();
  UIController::CreateController(mParts);
}

void Bootstrapper::ShutdownApplication() {
  if (!mAppManager) {
    return;
  }
  mAppManager->Shutdown();
  // The session and the UI controller hold each other; ending the session's threads here
  // lets the process end with no thread left behind.
  if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
    ui->ShutdownAtExit();
  }
  mAppManager.reset();
}

}  // namespace ZEV
