/*
 * Holds the singleton and the session, and answers status queries for the rest of the agent.
 * CreateControllerCommon must run first. Synchronisation, sign-in, log-out and shutdown then go
 * through mSession, while most status queries read mTrayListener and two read the preferences.
 * Sign-in takes up to two steps: DoLogin asks silently, and StartupBackgroundLoginRequestDone asks
 * again with the window if that fails. The queries, log-out and shutdown accept a missing session
 * or listener and fall back to a neutral answer or do nothing.
 */
#include "agent/UIControllerCommon.h"
#include "session/ISessionSynchronizationController.h"

#include <QCoreApplication>
#include <stdexcept>

#include "agent/syncstate/SystemTraySynchronizationListener.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/options/OptionManagement.h"
#include "session/LoginController.h"
#include "session/Session.h"

namespace ZEV {

boost::shared_ptr<UIControllerCommon> UIControllerCommon::mUIControllerSingleton;

UIControllerCommon::UIControllerCommon() = default;

UIControllerCommon::~UIControllerCommon() = default;

// The factory must return an object, because it is used at once. If the factory throws, the
// singleton is still empty and creation can be tried again.
void UIControllerCommon::CreateControllerCommon(const Instantiate& instantiate) {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup, L"UIControllerCommon::CreateControllerCommon");
  if (mUIControllerSingleton) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Illegal attempt to create a second UIControllerCommon");
    throw std::logic_error("UIControllerCommon has already been created.");
  }
  // Stored before LogStartup runs, so that code called from there can already find the controller
  // through InstanceCommon.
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

// The local pointer keeps the synchronisation controller alive until SynchronizeNow returns.
void UIControllerCommon::DoSynchronize(bool userRequested) {
  if (const boost::shared_ptr<ISessionSynchronizationController> controller = GetSyncController()) {
    controller->SynchronizeNow(userRequested);
  }
}

void UIControllerCommon::Exit() { QCoreApplication::quit(); }

// Needs mSession to be set, and this object to be owned by a shared_ptr, or shared_from_this
// throws.
void UIControllerCommon::DoLogin() {
  // The callback holds only a weak pointer, so a pending sign-in does not keep the controller
  // alive. If the controller has gone when the answer comes, the answer is dropped.
  const boost::weak_ptr<UIControllerCommon> weakSelf = shared_from_this();
  mSession->GetConcreteLoginController()->RequestLoginWithCallback(
      false, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
      [weakSelf](ILoginController::LoginStatus status) {
        if (const boost::shared_ptr<UIControllerCommon> self = weakSelf.lock()) {
          self->StartupBackgroundLoginRequestDone(status);
        }
      });
}

// Every status except kLoginSuccess leads to the second request. That request carries an empty
// callback, so its outcome does not come back here and one DoLogin causes at most one retry.
void UIControllerCommon::StartupBackgroundLoginRequestDone(ILoginController::LoginStatus status) {
  if (status == ILoginController::kLoginSuccess || !mSession) {
    return;
  }
  mSession->GetConcreteLoginController()->RequestLoginWithCallback(
      true, 0, boost::function<void(ILoginController::LoginStatus)>());
}

// mSession is not reset here or in ShutdownAtExit, so GetSession still returns the same session
// afterwards.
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

bool UIControllerCommon::IsSynchronizing() const {
  return mTrayListener && mTrayListener->IsSyncing();
}

// The missing listener counts as true here and in IsNetworkAvailable, but as false in
// IsSynchronizing; hence the "||" form in place of "&&".
bool UIControllerCommon::IsSynchronized() const {
  return !mTrayListener || mTrayListener->IsSynched();
}

bool UIControllerCommon::IsNetworkAvailable() const {
  return !mTrayListener || mTrayListener->IsNetworkAvailable();
}

// Stricter than IsNetworkAvailable: a network that is present but timing out gives false. Without
// a listener both halves pass and the answer is true.
bool UIControllerCommon::CanConnectToZEVWorkspaces() const {
  return IsNetworkAvailable() && !(mTrayListener && mTrayListener->IsNetworkTimeout());
}

int UIControllerCommon::GetConnectionRetries() const {
  return mTrayListener ? mTrayListener->GetConnectionRetries() : 0;
}

int UIControllerCommon::GetTimeoutRetries() const {
  return mTrayListener ? mTrayListener->GetTimeoutRetries() : 0;
}

// Comes from the stored preferences and not from the listener, so it does not depend on the
// listener's existence.
std::wstring UIControllerCommon::GetLastConnectedTime() const {
  return IPreferences::Instance()->GetStringSetting(LAST_SYNCED_TIME, L"");
}

// Only a stored COALESCELEVEL_N gives true. A missing setting reads as COALESCELEVEL_Y, so storage
// counts as available until the setting says otherwise.
bool UIControllerCommon::HasExceededAvailableStorage() const {
  return IPreferences::Instance()->GetStringSetting(COALESCELEVEL, COALESCELEVEL_Y) ==
         COALESCELEVEL_N;
}

// This and the next three queries fetch the whole path list and test whether it is empty, so they
// agree with the matching getter and give false without a listener.
bool UIControllerCommon::HasUploadFileSizeExceededError() const {
  return !GetSessionUploadFileSizeExceededErrorPaths().empty();
}

bool UIControllerCommon::HasUploadFolderFileLimitError() const {
  return !GetSessionUploadFolderFileLimitErrorPaths().empty();
}

bool UIControllerCommon::HasUploadFolderFolderLimitError() const {
  return !GetSessionUploadFolderFolderLimitErrorPaths().empty();
}

bool UIControllerCommon::HasDownloadAccessDeniedError() const {
  return !GetSessionDownloadAccessDeniedFilePaths().empty();
}

UIControllerCommon::PathList UIControllerCommon::GetSessionUploadFileSizeExceededErrorPaths()
    const {
  return mTrayListener ? mTrayListener->GetUploadFileSizeExceededErrorPaths() : PathList();
}

UIControllerCommon::PathList UIControllerCommon::GetSessionUploadFolderFileLimitErrorPaths()
    const {
  return mTrayListener ? mTrayListener->GetUploadFolderFileLimitErrorPaths() : PathList();
}

UIControllerCommon::PathList UIControllerCommon::GetSessionDownloadAccessDeniedFilePaths() const {
  return mTrayListener ? mTrayListener->GetDownloadAccessDeniedFilePaths() : PathList();
}

UIControllerCommon::PathList UIControllerCommon::GetSessionUploadFolderFolderLimitErrorPaths()
    const {
  return mTrayListener ? mTrayListener->GetUploadFolderFolderLimitErrorPaths() : PathList();
}

UIControllerCommon::PathList UIControllerCommon::GetSessionUploadFileSizeZeroErrorPaths() const {
  return mTrayListener ? mTrayListener->GetUploadFileSizeZeroErrorPaths() : PathList();
}

int UIControllerCommon::GetUploadFileSizeZeroCycleCount() const {
  return mTrayListener ? mTrayListener->GetUploadFileSizeZeroSyncCycleCount() : 0;
}

// No session means no options, and the null check then gives false before the option is looked up.
bool UIControllerCommon::CanUserUpgradeAccount() {
  const boost::shared_ptr<OptionManagement> options = GetOptions();
  return options && options->GetOptionByType(kOptionMayUpgrade).GetEnabled();
}

boost::shared_ptr<OptionManagement> UIControllerCommon::GetOptions() {
  return mSession ? mSession->GetOptions() : boost::shared_ptr<OptionManagement>();
}

}  // namespace ZEV
