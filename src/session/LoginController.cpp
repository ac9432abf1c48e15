/*
 * Signs the user in on a worker thread and shares the outcome with the requesters. A request
 * either uses a newer held token or sets action_ and wakes the worker, which calls the server.
 * When a window is wanted, the worker parks on wakeUp_ while the main thread shows it, and the
 * window's answer changes action_ again. EndAttempt publishes the outcome by raising outcomes_,
 * which releases blocking requests, and takes out the callbacks to be posted. The session must be
 * set before the first request, because the worker reads it without a lock.
 */
#include "session/LoginController.h"

#include <chrono>

#include "foundation/Exceptions.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/ProductStrings.h"
#include "foundation/ThreadAbortCheck.h"
#include "serverapi/AbortAll.h"
#include "session/AuthtokenData.h"
#include "session/Credentials.h"
#include "session/ILoginSession.h"
#include "session/LoginControllerCallback.h"
#include "session/SAML.h"
#include "session/SAMLLoginCall.h"
#include "session/WsGetLoginTokenCall.h"

namespace ZEV {

namespace {

// The abort flags polled by RequestLoginWithWait do not notify waiters_, so a blocked request
// wakes at about this interval to look at them.
constexpr auto kWaitSlice = std::chrono::milliseconds(250);
constexpr long kDefaultWaitLimitSeconds = 300;

#define ZEV_SIGNIN_LOG(expr) ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn, expr)

const wchar_t* BoolText(bool value) { return value ? L"true" : L"false"; }

}  // namespace

// The constructor is private, which rules out make_shared. A shared_ptr must own the object, since
// shared_from_this is used for the hand-offs to the main thread.
boost::shared_ptr<LoginController> LoginController::CreateInstance() {
  return boost::shared_ptr<LoginController>(new LoginController());
}

LoginController::~LoginController() { Shutdown(); }

// stop_ is set under mutex_ so that a thread which has just tested its wait condition cannot miss
// the notification. Both conditions are notified: wakeUp_ for an idle worker or one waiting for
// the window, waiters_ for blocking requests. The join lasts until a server call in progress has
// returned.
void LoginController::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wakeUp_.notify_all();
  waiters_.notify_all();
  if (worker_.joinable()) {
    // The last holder may let go on the worker itself.
    if (worker_.get_id() == std::this_thread::get_id()) {
      worker_.detach();
    } else {
      worker_.join();
    }
  }
}

// Both fields are later read without mutex_, so they must be in place before a request can start
// the worker.
void LoginController::SetSessionInMainThread(boost::shared_ptr<ILoginSession> session) {
  session_ = std::move(session);
  marshaller_ = ICrossThreadMarshaller::CreateInstance();
}

bool LoginController::IsLoginPasswordError(std::int64_t errorCode) {
  return errorCode == 80024 || errorCode == 6315 || errorCode == 16342 || errorCode == 80015;
}

// With token 4 held, a request that used token 3 gets true and one that used token 4 gets false.
// After TokenWasInvalid(4) the number stays 4 but token_ is null, so both get false and a sign-in
// follows. FORCE_LOGIN_TOKEN_INDEX skips the held token whatever its number.
bool LoginController::HasNewerTokenLocked(std::int64_t lastTokenNumber) const {
  return lastTokenNumber != FORCE_LOGIN_TOKEN_INDEX && lastTokenNumber < tokenNumber_ &&
         token_ != nullptr;
}

// A request that joins has no influence on the running attempt: its showWindow is dropped.
// REQUIRES: mutex_ held, so that the test and the start are one step and two requests cannot both
// start an attempt.
void LoginController::StartOrJoinAttemptLocked(bool showWindow) {
  if (busy_ || action_ != kActionNone) {
    return;  // joins the attempt in progress
  }
  withWindow_ = showWindow;
  action_ = showWindow ? kActionLogin : kActionLoginWithoutWindow;
  busy_ = true;
  // The worker is created by the first attempt and then reused. A new thread blocks on mutex_
  // until the requester releases it, and by then finds action_ already set.
  if (!worker_.joinable()) {
    ZEV_SIGNIN_LOG(L"LoginController::RunLoginThread: Starting login thread.");
    worker_ = std::thread([this] { WorkerThreadFunction(); });
  }
  ZEV_SIGNIN_LOG(L"LoginController::RunLoginThread: Notifying login thread.");
  wakeUp_.notify_all();
}

ILoginController::LoginStatus LoginController::RequestLoginWithWait(std::uint32_t timeoutMs,
                                                                    bool showWindow,
                                                                    std::int64_t lastTokenNumber) {
  using Clock = std::chrono::steady_clock;
  // Text that is not a number parses as 0, and 0 or a negative value falls back to the default.
  // With timeoutMs 0, "60" gives 60,000 ms while "abc" gives 300,000 ms. A non-zero timeoutMs
  // takes precedence over the preference.
  const long limitSeconds = static_cast<long>(
      std::wcstol(IPreferences::Instance()
                      ->GetStringSetting(kWaitLimitKey, std::to_wstring(kDefaultWaitLimitSeconds))
                      .c_str(),
                  nullptr, 10));
  const Clock::time_point deadline =
      Clock::now() +
      (timeoutMs != 0 ? std::chrono::milliseconds(timeoutMs)
                      : std::chrono::milliseconds(
                            1000LL * (limitSeconds > 0 ? limitSeconds : kDefaultWaitLimitSeconds)));
  std::unique_lock<std::mutex> lock(mutex_);
  ZEV_SIGNIN_LOG(L"LoginController::RequestLoginWithWait: UI="
                 << BoolText(showWindow) << L", lastToken=" << lastTokenNumber);
  if (HasNewerTokenLocked(lastTokenNumber)) {
    ZEV_SIGNIN_LOG(L"LoginController::RequestLoginWithWait: new token existed - exiting");
    // The copy is taken under the lock, and the lock is released before the session is called.
    const boost::shared_ptr<AuthtokenData> token = token_->Copy();
    lock.unlock();
    HandTokenToSession(token);
    return kLoginSuccess;
  }
  if (stop_) {
    return kLoginFailed;
  }
  // The counter is read under the same lock that starts or joins the attempt, so its outcome
  // cannot slip in between. If seen is 7, the EndAttempt that raises outcomes_ to 8 ends the loop.
  // Comparing counters also makes spurious wake-ups harmless.
  const std::uint64_t seen = outcomes_;
  StartOrJoinAttemptLocked(showWindow);
  while (outcomes_ == seen) {
    // A thread's aborted work (a synchronisation pass being stopped) waits no longer.
    if (stop_ || AbortAllOperationsRequested() || ThreadAbortCheck::CurrentIsAborted()) {
      return kLoginFailed;
    }
    if (Clock::now() >= deadline) {
      ZEV_SIGNIN_LOG(L"LoginController::RequestLoginWithWait: Exiting with timeout");
      return kLoginTimedOut;
    }
    // Near the deadline the wait is shortened: with 100 ms left it lasts 100 ms, not a whole
    // slice.
    waiters_.wait_until(lock, std::min(deadline, Clock::now() + kWaitSlice));
  }
  ZEV_SIGNIN_LOG(L"LoginController::RequestLoginWithWait: Exiting with "
                 << (success_ ? L"Success" : L"Failed"));
  if (success_) {
    return kLoginSuccess;
  }
  return IsLoginPasswordError(errorCode_) ? kLoginPasswordRefused : kLoginFailed;
}

ILoginController::LoginStatus LoginController::RequestLoginWithCallback(
    bool showWindow, std::int64_t lastTokenNumber, boost::function<void(LoginStatus)> callback) {
  std::unique_lock<std::mutex> lock(mutex_);
  ZEV_SIGNIN_LOG(L"LoginController::RequestLoginWithCallback: UI="
                 << BoolText(showWindow) << L", lastToken=" << lastTokenNumber);
  if (HasNewerTokenLocked(lastTokenNumber)) {
    ZEV_SIGNIN_LOG(L"LoginController::RequestLoginWithCallback: new token existed - exiting");
    const boost::shared_ptr<AuthtokenData> token = token_->Copy();
    lock.unlock();
    HandTokenToSession(token);
    return kLoginSuccess;
  }
  // The callback is queued before the attempt starts and under the same lock, so EndAttempt cannot
  // collect the list without it.
  if (callback) {
    callbacks_.push_back(LoginControllerCallback::CreateInstance(std::move(callback)));
  }
  StartOrJoinAttemptLocked(showWindow);
  return kLoginPending;
}

void LoginController::HandTokenToSession(const boost::shared_ptr<AuthtokenData>& token) {
  // The session may have dropped its copy (a stop before a restart) while this controller
  // kept the token; without this the requester would be told to go on but find no token,
  // and its calls would fail without ever reaching the server.
  const boost::shared_ptr<ILoginSession> session = session_;
  if (session) {
    const boost::shared_ptr<AuthtokenData> held = session->GetAuthtoken();
    // The session is called without mutex_, so it may have received a later token meanwhile. A
    // held token 5 is therefore not replaced by token 4.
    if (!held || held->TokenNumber() < token->TokenNumber()) {
      session->SetAuthToken(token);
    }
  }
}

// A late refusal of an older token is ignored: with token 4 held, a report about token 3 changes
// nothing. tokenNumber_ is kept when the token is dropped, so that numbers go on rising and
// comparisons with earlier tokens stay valid.
void LoginController::TokenWasInvalid(std::int64_t tokenNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tokenNumber == tokenNumber_ && token_) {
    ZEV_SIGNIN_LOG(L"LoginController::TokenWasInvalid: Token " << tokenNumber << L" invalid");
    token_.reset();
  }
}

std::int64_t LoginController::GetLastErrorCode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return errorCode_;
}

std::int64_t LoginController::GetTokenNumber() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tokenNumber_;
}

// Wakes the worker both from its idle wait and from WaitForWindowLocked, as both watch action_
// through wakeUp_. The caller must not hold mutex_.
void LoginController::SetAction(WorkerThreadAction action) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    action_ = action;
  }
  wakeUp_.notify_all();
}

// Runs actions until stop_ is set. mutex_ is held while action_ is examined and released around
// the work, because the functions called lock it themselves and std::mutex is not recursive. An
// action set by the window during a pass is picked up by the next turn of the loop, which is how a
// second try with new credentials comes about.
void LoginController::WorkerThreadFunction() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (action_ == kActionNone) {
      busy_ = false;
      // The condition is tested before sleeping, so an action set before the worker got here is
      // not lost.
      wakeUp_.wait(lock, [this] { return stop_ || action_ != kActionNone; });
      ZEV_SIGNIN_LOG(L"LoginController::WorkerThreadFunction: exiting wait with action "
                     << action_);
      continue;
    }
    busy_ = true;
    if (action_ == kActionWindowClosed) {
      lock.unlock();
      // EndAttempt, called from here, resets action_ to none. Without that the loop would report
      // the closed window again and again.
      SignalAllWaitingObjects(kLoginWindowClosed);
      lock.lock();
      continue;
    }
    lock.unlock();
    TryZOPPILogin();
    lock.lock();
  }
}

// Makes one pass of an attempt: get input if needed, call the server, store the result, then
// report it. A pass either ends the attempt or returns with an action for the worker's loop, such
// as a retry after the window received a failure.
void LoginController::TryZOPPILogin() {
  const boost::shared_ptr<ILoginSession> session = session_;
  const boost::shared_ptr<Credentials> credentials = session->GetCredentials();
  const boost::shared_ptr<SAML> saml = session->GetSAML();
  bool withWindow = false;
  bool windowHeld = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    withWindow = withWindow_;
    windowHeld = loginWindow_ != nullptr;
  }
  // A window already held means this is a retry with fresh input, so no second window is created.
  // After ShowLoginUI the credentials test below is skipped, since the input has just come from
  // the window.
  if (withWindow && !windowHeld) {
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: Showing UI");
    ShowLoginUI();
  } else if (!credentials->HasUsernameAndPassword() && !(saml && saml->HasSAMLCert())) {
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: Missing credentials/cert and no UI. Logging");
    if (windowHeld) {
      NotifyLoginUIFailure();
    } else {
      SignalAllWaitingObjects(kLoginNoCredentials);
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The wait for the window may have ended by closing or by Shutdown instead of by credentials.
    // Returning leaves action_ untouched, so the worker's loop can report kActionWindowClosed.
    if (stop_ || (action_ != kActionLogin && action_ != kActionLoginWithoutWindow)) {
      return;
    }
    failureKind_ = kNoFailure;
  }

  boost::shared_ptr<WsGetLoginTokenCall> call;
  // A certificate takes precedence over a stored user name and password. It is tested here, after
  // the window's answer, so one just passed to LoginUsingSAML is used.
  if (saml && saml->HasSAMLCert()) {
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: Creating SAML call");
    call = SAMLLoginCall::CreateInstance(session, saml->GetSAMLCert(), credentials->Username());
  } else {
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: Creating ZOPPI login call");
    call = WsGetLoginTokenCall::CreateInstance(session);
  }
  std::wstring token;
  std::uint32_t failureKind = kNoFailure;
  // Exceptions are turned into a failure kind here, because one that escaped the thread function
  // would terminate the process.
  try {
    token = call->ExecuteSynchronousCall();
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: Call succeeded");
  } catch (const AuthenticationFailedException&) {
    failureKind = kAuthenticationFailure;
    ZEV_SIGNIN_LOG(
        L"LoginController::TryZOPPILogin: AuthenticationFailedException-AuthenticationFailure");
  } catch (const InternetConnectionFailure&) {
    failureKind = kConnectionFailure;
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: InternetConnectionFailure-ConnectionFailure");
  } catch (const InternetTimeout&) {
    failureKind = kConnectionFailure;
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: InternetTimeout-ConnectionFailure");
  } catch (const InternetException&) {
    failureKind = kGeneralFailure;
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: InternetException-GeneralError");
  } catch (...) {
    failureKind = kGeneralFailure;
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: ...-GeneralError");
  }
  if (failureKind != kNoFailure) {
    token.clear();
  }

  boost::shared_ptr<AuthtokenData> newToken;
  bool windowNow = false;
  std::int64_t errorCode = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    httpStatus_ = call->HttpStatus();
    errorMessage_ = call->ErrorMessage();
    // The local copy lets the final report use this call's code after mutex_ has been released.
    errorCode_ = errorCode = call->ErrorCode();
    if (errorMessage_.empty() &&
        (failureKind == kConnectionFailure || failureKind == kGeneralFailure)) {
      errorMessage_ = String::kServerNoInternetErrorMsg;
    }
    // Success needs both no exception and a non-empty token. HTTP 401 counts as an authentication
    // failure even if the call threw something else, and an empty token without an exception or a
    // 401 becomes a general failure. The first token gets number 1.
    if (failureKind == kNoFailure && !token.empty()) {
      ++tokenNumber_;
      token_.reset(new AuthtokenData(token, AuthtokenData::kLoginController, tokenNumber_));
      newToken = token_->Copy();
      success_ = true;
    } else if (httpStatus_ == 401) {
      failureKind = kAuthenticationFailure;
    } else if (failureKind == kNoFailure) {
      failureKind = kGeneralFailure;
    }
    failureKind_ = failureKind;
    // The window is looked up again because the user may have closed it during the server call. In
    // that case the call's own result settles the attempt.
    windowNow = loginWindow_ != nullptr;
  }
  if (newToken) {
    NotifyLoginSuccess(newToken);
  } else if (windowNow) {
    ZEV_SIGNIN_LOG(L"LoginController::TryZOPPILogin: Has UI and login failed - notify UI");
    NotifyLoginUIFailure();
  } else {
    ZEV_SIGNIN_LOG(
        L"LoginController::TryZOPPILogin: No UI and login failed - waiting objects "
        L"and set action to nothing");
    SignalAllWaitingObjects(IsLoginPasswordError(errorCode) ? kLoginPasswordRefused : kLoginFailed);
  }
}

// This wait has no time limit of its own. It ends when the window supplies credentials or closes,
// when a successful sign-in clears the waiting action, or on Shutdown.
void LoginController::WaitForWindowLocked(std::unique_lock<std::mutex>& lock) {
  wakeUp_.wait(lock, [this] { return stop_ || action_ != kActionWaitingForWindow; });
  ZEV_SIGNIN_LOG(L"LoginController::ShowLoginUI: Finished waiting");
}

void LoginController::HandOffToWindow(void (LoginController::*step)()) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The action is "waiting" before the window can answer, so an answer is never overwritten.
  action_ = kActionWaitingForWindow;
  // The posted function holds a reference, so the controller outlives the step. The step needs
  // mutex_ and can get it once the wait below releases it.
  const boost::shared_ptr<LoginController> self = shared_from_this();
  marshaller_->CallInMainThread([self, step] { (self.get()->*step)(); });
  WaitForWindowLocked(lock);
}

void LoginController::ShowLoginUI() { HandOffToWindow(&LoginController::ShowLoginUIInMainThread); }

void LoginController::NotifyLoginUIFailure() {
  HandOffToWindow(&LoginController::NotifyLoginFailureInMainThread);
}

void LoginController::ShowLoginUIInMainThread() {
  ZEV_SIGNIN_LOG(L"LoginController::ShowLoginUIInMainThread");
  const boost::shared_ptr<ILoginUXInterface> window = session_->CreateLoginUX();
  if (!window) {
    // No window can be shown: the same as a window closed at once.
    SetAction(kActionWindowClosed);
    return;
  }
  {
    // The window is stored before it is shown, so that a Closing call arriving from within
    // ShowLoginUX finds it and can end the worker's wait.
    std::lock_guard<std::mutex> lock(mutex_);
    loginWindow_ = window;
  }
  const boost::shared_ptr<Credentials> credentials = session_->GetCredentials();
  window->ShowLoginUX(shared_from_this(), credentials->Username(), credentials->Password(), false);
}

void LoginController::NotifyLoginFailureInMainThread() {
  ZEV_SIGNIN_LOG(L"LoginController::NotifyLoginFailureInMainThread");
  boost::shared_ptr<ILoginUXInterface> window;
  std::uint32_t kind = 0;
  std::uint32_t status = 0;
  std::wstring message;
  std::int64_t code = 0;
  {
    // The values are copied so that the window is called without mutex_. It may answer from inside
    // LoginResult through LoginWithCredentials or Closing, which lock it.
    std::lock_guard<std::mutex> lock(mutex_);
    window = loginWindow_;
    kind = failureKind_;
    status = httpStatus_;
    message = errorMessage_;
    code = errorCode_;
  }
  if (window) {
    window->LoginResult(kind, status, message, code);
  }
}

// The session gets the token before EndAttempt wakes the blocking requests, so a caller told of
// success can find it there.
void LoginController::NotifyLoginSuccess(const boost::shared_ptr<AuthtokenData>& token) {
  IPreferences::Instance()->SetSetting(kAccountVerified, true);
  session_->SetAuthToken(token);
  // The attempt is over before the main thread hears of it: a request made from there (or
  // after it) starts an attempt of its own instead of joining this one, which would tell it
  // nothing more. The callbacks still come after the session heard.
  const std::vector<boost::shared_ptr<LoginControllerCallback>> callbacks =
      EndAttempt(kLoginSuccess);
  const boost::shared_ptr<LoginController> self = shared_from_this();
  marshaller_->CallInMainThread([self] { self->NotifyLoginSuccessInMainThread(); });
  CallCallbacks(callbacks, kLoginSuccess);
}

void LoginController::NotifyLoginSuccessInMainThread() {
  ZEV_SIGNIN_LOG(L"LoginController::NotifyLoginSuccessInMainThread");
  // The user name and password are saved only here, after the server has accepted the sign-in.
  session_->GetCredentials()->SaveUsernameAndPassword();
  session_->LoginSuccessful();
  boost::shared_ptr<ILoginUXInterface> window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking the window out first makes a Closing call caused by LoginResult a no-op. Otherwise it
    // would set kActionWindowClosed after a successful sign-in.
    window.swap(loginWindow_);
  }
  if (window) {
    window->LoginResult(kNoFailure, 201, L"", 0);
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a hand-off still waiting for the window ends here; a request that started a new
    // attempt meanwhile keeps its action.
    if (action_ == kActionWaitingForWindow) {
      action_ = kActionNone;
    }
  }
}

void LoginController::SignalAllWaitingObjects(LoginStatus status) {
  CallCallbacks(EndAttempt(status), status);
}

// Changes the result, the action and the counter in one locked step, so a woken request sees them
// together. Swapping the list out gives each callback one outcome, and a request arriving
// afterwards queues for the next attempt.
std::vector<boost::shared_ptr<LoginControllerCallback>> LoginController::EndAttempt(
    LoginStatus status) {
  std::vector<boost::shared_ptr<LoginControllerCallback>> callbacks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    success_ = status == kLoginSuccess;
    action_ = kActionNone;
    busy_ = false;
    ++outcomes_;
    callbacks.swap(callbacks_);
  }
  waiters_.notify_all();
  return callbacks;
}

void LoginController::CallCallbacks(
    const std::vector<boost::shared_ptr<LoginControllerCallback>>& callbacks, LoginStatus status) {
  for (const auto& callback : callbacks) {
    // The try is inside the loop so that a failure to post one callback does not keep the others
    // from theirs.
    try {
      callback->CallCallback(status);
    } catch (const std::exception&) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
                   L"CATCH: LoginController::SignalAllWaitingObjects: error caught.");
    }
  }
}

// The credentials are stored before the action changes, because the worker may make the server
// call as soon as it wakes.
void LoginController::LoginWithCredentials(const std::wstring& username,
                                           const std::wstring& password) {
  ZEV_SIGNIN_LOG(L"LoginController::LoginWithCredentials");
  session_->GetCredentials()->SetUsernameAndPassword(username, password);
  SetAction(kActionLogin);
}

void LoginController::LoginUsingSAML(const std::wstring& email,
                                     const std::wstring& samlCertificate) {
  ZEV_SIGNIN_LOG(L"LoginController::LoginUsingSAML");
  const boost::shared_ptr<Credentials> credentials = session_->GetCredentials();
  // An empty argument leaves the stored value as it is. A new email keeps the current password,
  // since the setter takes both.
  if (!email.empty()) {
    credentials->SetUsernameAndPassword(email, credentials->Password());
  }
  if (!samlCertificate.empty()) {
    session_->GetSAML()->SetSAMLCert(samlCertificate);
  }
  SetAction(kActionLogin);
}

// Acts only while a window is held. After a successful sign-in the window has already been taken
// out, so its closing does not count as a cancelled attempt.
void LoginController::Closing() {
  ZEV_SIGNIN_LOG(L"LoginController::Closing: The login dialog is closing");
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (loginWindow_) {
      action_ = kActionWindowClosed;
      wake = true;
    }
    loginWindow_.reset();
  }
  if (wake) {
    wakeUp_.notify_all();
  }
}

}  // namespace ZEV
