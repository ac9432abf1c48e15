#include "agent/UIControllerCommon.h"

#include <QCoreApplication>
#include <stdexcept>

#include "foundation/Log.h"
#include "session/LoginController.h"
#include "session/Session.h"

namespace ZEV {

boost::shared_ptr<UIControllerCommon> UIControllerCommon::mUIControllerSingleton;

UIControllerCommon::UIControllerCommon() = default;

UIControllerCommon::~UIControllerCommon() = default;

void UIControllerCommon::CreateControllerCommon(const Instantiate& instantiate) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup, L"UIControllerCommon::CreateControllerCommon");
  if (mUIControllerSingleton) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Illegal attempt to create a second UIControllerCommon");
    throw std::logic_error("UIControllerCommon has already been created.");
  }
  mUIControllerSingleton = instantiate();
  mUIControllerSingleton->LogStartup();
}

boost::shared_ptr<UIControllerCommon> UIControllerCommon::InstanceCommon() {
  return mUIControllerSingleton;
}

boost::shared_ptr<Session> UIControllerCommon::GetSession() { return mSession; }

boost::shared_ptr<ISessionSynchronizationController> UIControllerCommon::GetSyncController() {
  return mSession ? mSession->GetSyncController()
                  : boost::shared_ptr<ISessionSynchronizationController>();
}

void UIControllerCommon::Exit() { QCoreApplication::quit(); }

void UIControllerCommon::DoLogin() {
  const boost::weak_ptr<UIControllerCommon> weakSelf = shared_from_this();
  mSession->GetConcreteLoginController()->RequestLoginWithCallback(
      false, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
      [weakSelf](ILoginController::LoginStatus status) {
        if (const boost::shared_ptr<UIControllerCommon> self = weakSelf.lock()) {
          self->StartupBackgroundLoginRequestDone(status);
        }
      });
}

void UIControllerCommon::StartupBackgroundLoginRequestDone(ILoginController::LoginStatus status) {
  if (status == ILoginController::kLoginSuccess || !mSession) {
    return;
  }
  mSession->GetConcreteLoginController()->RequestLoginWithCallback(
      true, 0, boost::function<void(ILoginController::LoginStatus)>());
}

void UIControllerCommon::DoLogOut() {
  if (mSession) {
    mSession->Stop();
  }
}

void UIControllerCommon::ShutdownAtExit() {
  if (mSession) {
    mSession->Shutdown();
  }
}

}  // namespace ZEV
