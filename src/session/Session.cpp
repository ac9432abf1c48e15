/*
 * Builds the account's services in dependency order and switches them on and off as the user signs
 * in and out. CreateInstance runs Initialize, after which LoginSuccessful starts either
 * synchronisation or the initial population, depending on lwvSetup_. The population callbacks
 * change that flag and so steer the next login. Stop leaves the services in place for another
 * sign-in, while Shutdown releases most of them for good. The token and workspace record cross
 * threads under mutex_.
 */
#include "session/Session.h"

#include <stdexcept>

#include "foundation/DecimalText.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/options/OptionManagement.h"
#include "serverapi/ServerCallManager.h"
#include "session/Credentials.h"
#include "session/DSC.h"
#include "session/IInitialLWVFolderPopulator.h"
#include "session/ISessionServiceFactory.h"
#include "session/ISessionSynchronizationContext.h"
#include "session/ISessionSynchronizationController.h"
#include "session/IUIControllerInterface.h"
#include "session/LoginController.h"
#include "session/SAML.h"
#include "session/User.h"

namespace ZEV {

namespace {

// The whole text as an unsigned decimal number; throws std::invalid_argument otherwise.
std::uint64_t ParseUnsigned(const std::wstring& text) {
  unsigned long long value = 0;
  if (!ParseDecimalUInt64(text, value)) {
    throw std::invalid_argument("not an unsigned number");
  }
  return static_cast<std::uint64_t>(value);
}

// The whole text as a signed decimal number; throws std::invalid_argument otherwise.
std::int64_t ParseSigned(const std::wstring& text) {
  long long value = 0;
  if (!ParseDecimalInt64(text, value)) {
    throw std::invalid_argument("not a number");
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

// Construction has two steps because the services need a shared pointer to the session, which
// exists only after the constructor has returned. If a step throws, Shutdown releases the services
// already built; their references back could otherwise keep the half-built session alive. That is
// why Shutdown tests its members before calling them.
boost::shared_ptr<Session> Session::CreateInstance(
    boost::shared_ptr<IUIControllerInterface> uiController,
    boost::shared_ptr<ISessionServiceFactory> factory) {
  boost::shared_ptr<Session> session(new Session());
  try {
    session->Initialize(session, std::move(uiController), std::move(factory));
  } catch (...) {
    session->Shutdown();
    throw;
  }
  return session;
}

Session::~Session() = default;

void Session::Initialize(boost::weak_ptr<Session> self,
                         boost::shared_ptr<IUIControllerInterface> ui,
                         boost::shared_ptr<ISessionServiceFactory> factory) {
  // self_ must be set before anything else, since Self() gives an empty pointer until then.
  self_ = std::move(self);
  uiController_ = std::move(ui);
  const boost::shared_ptr<Session> session = Self();
  // This creates the call manager and saml_, and the code below uses saml_ without testing it.
  LoadSessionSettings();

  options_.reset(new OptionManagement(factory->CreateOptionCallManager(session)));
  saml_->SetOptions(options_);
  options_->Start();

  loginController_ = LoginController::CreateInstance();
  loginController_->SetSessionInMainThread(session);

  // The context must exist before the retry settings are applied and before the controller and the
  // populator, which both receive it.
  context_ = factory->CreateSynchronizationContext(session);
  ApplyRetryIntervalSettings();

  serverLogListener_ = factory->CreateServerLogListener();
  syncController_ = factory->CreateSynchronizationController(context_, session);
  syncController_->AddStatusListener(serverLogListener_);
  statisticsListener_ = factory->CreateStatisticsListener();
  syncController_->AddStatusListener(statisticsListener_);

  populator_ = factory->CreateInitialPopulator(session, context_, session);

  // The hierarchy is asked first; the credentials only when it says no.
  lwvSetup_.store(IPreferences::Instance()->GetBoolSetting(Debug::kLWVSetup, false) ||
                  context_->IsLWVSetup() || credentials_->HasUsernameAndPassword());
}

void Session::LoadSessionSettings() {
  callManager_ = ServerCallManager::CreateInstance(Self());
  dsc_ = DSC::CreateInstance();
  // The certificate store keeps its secret beside the credentials, so they come first.
  credentials_ = Credentials::CreateInstance();
  saml_ = SAML::CreateInstance(credentials_);
  saml_->SetSession(Self());
  user_ = User::CreateInstance();
  credentials_->LoadUsernameAndPassword();
  // serverBase_ is read once here and not written afterwards, so WSServerBase can return it
  // without the lock. A changed preference takes effect with the next session.
  serverBase_ = IPreferences::Instance()->GetStringSetting(kWsServerBaseKey, kWsServerBaseDefault);
}

// An empty setting leaves the context's own value alone. With "abc" and "60000" neither is
// applied; with "5000" and "abc" the 5000 stays, because it was set before the second parse threw.
// A later SetWorkspaceInfo replaces the default interval.
void Session::ApplyRetryIntervalSettings() {
  // One guard for both: when the default interval is no number, the maximum is not applied
  // either.
  try {
    const std::wstring interval = IPreferences::Instance()->GetStringSetting(kSyncIntervalKey, L"");
    if (!interval.empty()) {
      context_->SetDefaultRetryTimeOut(ParseUnsigned(interval));
    }
    const std::wstring maximum =
        IPreferences::Instance()->GetStringSetting(kSyncIntervalMaxKey, L"");
    if (!maximum.empty()) {
      context_->SetMaxRetryTimeOut(ParseUnsigned(maximum));
    }
  } catch (const std::invalid_argument&) {
  }
}

boost::shared_ptr<ServerCallManager> Session::GetCallManager() { return callManager_; }
boost::shared_ptr<Credentials> Session::GetCredentials() { return credentials_; }
boost::shared_ptr<SAML> Session::GetSAML() { return saml_; }
boost::shared_ptr<DSC> Session::GetDSC() { return dsc_; }
boost::shared_ptr<User> Session::GetUser() { return user_; }
boost::shared_ptr<OptionManagement> Session::GetOptions() { return options_; }
boost::shared_ptr<ILoginController> Session::GetLoginController() { return loginController_; }
boost::shared_ptr<LoginController> Session::GetConcreteLoginController() {
  return loginController_;
}
boost::shared_ptr<ISessionSynchronizationController> Session::GetSyncController() {
  return syncController_;
}
boost::shared_ptr<ISessionSynchronizationContext> Session::GetSyncContext() { return context_; }
boost::shared_ptr<IUIControllerInterface> Session::GetUIController() { return uiController_; }

std::wstring Session::WSServerBase() const { return serverBase_; }

WorkspaceInformation Session::GetworkspaceInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return workspaceInfo_;
}

// The lock covers only the copy of the record, so the user, preferences and context are called
// without it.
void Session::SetWorkspaceInfo(const WorkspaceInformation& info) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workspaceInfo_ = info;
  }
  // Both numbers are parsed before anything below is written. If either throws, the preferences,
  // the user's workspace ID and the poll interval keep their earlier values.
  const std::int64_t usage = ParseSigned(info.GetCurrentUsage());
  const std::int64_t quota = ParseSigned(info.GetStorageQuota());
  // The comparison is strict: usage 499 of quota 500 stores COALESCELEVEL_Y, while 500 of 500
  // stores COALESCELEVEL_N.
  IPreferences::Instance()->SetSetting(COALESCELEVEL,
                                       usage < quota ? COALESCELEVEL_Y : COALESCELEVEL_N);
  if (user_) {
    user_->SetWorkspaceId(info.GetWorkspaceID());
  }
  IPreferences::Instance()->SetSetting(WS::kWsWorkspaceID, info.GetWorkspaceID());
  if (context_) {
    // An interval of 3000 is raised to 10000; 25000 is passed on as it is.
    const std::uint64_t interval = info.GetSyncInterval();
    context_->SetDefaultRetryTimeOut(interval < kMinimumRetryIntervalMs ? kMinimumRetryIntervalMs
                                                                        : interval);
  }
}

// Callers get a copy, or an empty pointer when no token is held, so they must test the result.
boost::shared_ptr<AuthtokenData> Session::GetAuthtoken() {
  std::lock_guard<std::mutex> lock(mutex_);
  return token_ ? token_->Copy() : boost::shared_ptr<AuthtokenData>();
}

void Session::SetAuthToken(const boost::shared_ptr<AuthtokenData>& token) {
  if (!token) {
    throw std::invalid_argument("Session::SetAuthToken: empty token");
  }
  // The copy is made before the lock is taken. Being declared before the lock, it is also
  // destroyed after it, so the old token that swap leaves in it is released with the mutex free.
  boost::shared_ptr<AuthtokenData> copy = token->Copy();
  std::lock_guard<std::mutex> lock(mutex_);
  token_.swap(copy);
}

void Session::ClearAuthToken() {
  // Declared before the lock so that the old token is released only after the mutex is unlocked.
  boost::shared_ptr<AuthtokenData> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  token_.swap(dropped);
}

// A missing controller counts as stopped, which is the answer after Shutdown. The local pointer
// keeps the controller alive during the call.
bool Session::IsSyncStopped() {
  const boost::shared_ptr<ISessionSynchronizationController> controller = syncController_;
  return !controller || controller->SyncThreadShouldStop();
}

void Session::StartSyncController() {
  // The running test makes repeated calls harmless, so a second successful login does not start
  // the controller twice.
  if (!startSyncOnLogin_.load() || !syncController_ || syncController_->IsRunning()) {
    return;
  }
  syncController_->Start();
}

void Session::LoginSuccessful() {
  {
    // The flag is raised before any service starts, so a service that asks IsLoggedIn straight
    // away gets true.
    std::lock_guard<std::mutex> lock(mutex_);
    loggedIn_.store(true);
  }
  // Stop ends the option refresh; a sign-in after it would otherwise leave limits and policies
  // as they were until the process ends. Start does nothing while the refresh runs, and the
  // signed-in state wakes it for the sources that need sign-in.
  if (options_) {
    options_->Start();
    options_->SetSignedInState(true);
  }
  // Only one branch runs. Until the view is set up the populator starts instead of the controller,
  // and its outcome callback sets lwvSetup_ for the next login.
  if (lwvSetup_.load()) {
    StartSyncController();
  } else if (populator_) {
    populator_->Start();
  }
  if (uiController_) {
    uiController_->OnSignInStatusChange(IUIControllerInterface::kSignedIn);
  }
}

// The token goes first, so GetAuthtoken gives nothing while the services wind down. lwvSetup_ is
// left as it was, so the next login takes the branch that the last population result chose.
void Session::Stop() {
  ClearAuthToken();
  if (syncController_) {
    syncController_->Stop();
  }
  if (populator_) {
    populator_->Stop();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    loggedIn_.store(false);
  }
  if (options_) {
    options_->Stop();
  }
  if (uiController_) {
    uiController_->OnSignInStatusChange(IUIControllerInterface::kSignedOut);
  }
}

void Session::RestartSession() {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn, L"Session::RestartSession");
  Stop();
  // Number 0: any token the controller still holds is newer, so the controller answers at
  // once (and hands its token back to the session) without showing the window.
  if (loginController_->RequestLoginWithCallback(
          true, 0, boost::function<void(ILoginController::LoginStatus)>()) ==
      ILoginController::kLoginSuccess) {
    // Stop has just ended the services, so an immediate success needs the full start again. With
    // another status this method leaves the session signed out.
    LoginSuccessful();
  }
}

boost::shared_ptr<ILoginUXInterface> Session::CreateLoginUX() {
  return uiController_ ? uiController_->CreateLoginUX() : nullptr;
}

void Session::OnLWVSetupComplete() {
  // Set before the notification, so that IsLWVSetup already gives true to code that runs from it.
  lwvSetup_.store(true);
  if (uiController_) {
    uiController_->LWVSetupComplete();
  }
}

void Session::OnLWVSetupConnectionError() {
  // The next login populates again.
  lwvSetup_.store(false);
  if (uiController_) {
    uiController_->LWVSetupConnectionError();
  }
}

void Session::OnLWVSetupError() {
  // The next login starts synchronisation directly.
  lwvSetup_.store(true);
  if (uiController_) {
    uiController_->LWVSetupError();
  }
}

// Everything that may still be working is stopped before any pointer is dropped. Members may be
// empty here, after a failed Initialize or an earlier Shutdown. The credentials, certificate
// store, user and DSC objects are not reset, so their getters still return them.
void Session::Shutdown() {
  if (syncController_) {
    syncController_->Stop();
  }
  if (populator_) {
    populator_->Stop();
  }
  if (options_) {
    options_->Stop();
  }
  if (loginController_) {
    loginController_->Shutdown();
  }
  if (saml_) {
    // The session object can outlive this method without its call manager. Emptying the link makes
    // a later sign-in modes question fail at once rather than reach for that manager.
    saml_->SetSession(boost::shared_ptr<ILoginSession>());
  }
  ClearAuthToken();
  // Services are released roughly in reverse order of creation, users before what they were given:
  // the populator and controller before the context. These resets also break the reference cycles
  // with the session, so it can be destroyed.
  populator_.reset();
  statisticsListener_.reset();
  serverLogListener_.reset();
  syncController_.reset();
  context_.reset();
  loginController_.reset();
  options_.reset();
  callManager_.reset();
  uiController_.reset();
}

}  // namespace ZEV
