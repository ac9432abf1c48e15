#pragma once

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "session/ILoginController.h"
#include "session/ILoginUXInterface.h"

namespace ZEV {

class AuthtokenData;
class ICrossThreadMarshaller;
class ILoginSession;
class LoginControllerCallback;

// Turns requests for a sign-in into at most one attempt at a time, run on its own worker
// thread, and hands the outcome to everybody who asked: blocking requests (with a time-out)
// and callbacks on the main thread. Tokens are numbered; a request naming the number of the
// token it used is answered at once when a newer one is held, so many refusals of one token
// cause one sign-in. The token lives in memory only.
//
// Thread contract: mutex_ guards every field below it; the worker, the requesters and the
// main thread (window hand-off) meet only under it. It is never held while calling out of the
// controller (session, credentials, server calls, window). Blocking requests must not be made
// on the main thread. A wait without a time-out still ends at the preference
// "Debug\LoginWaitLimitSeconds" (default 300) or when the application aborts, so that a
// sign-in waiting for the user cannot hold the sending threads for ever.
class LoginController : public ILoginController,
                        public ILoginUXCallbackInterface,
                        public boost::enable_shared_from_this<LoginController> {
 public:
  enum WorkerThreadAction : std::int32_t {
    kActionNone = 0,
    kActionLoginWithoutWindow = 1,
    kActionLogin = 2,
    kActionWaitingForWindow = 3,
    kActionWindowClosed = 4,
  };
  enum FailureKind : std::uint32_t {
    kNoFailure = 0,
    kConnectionFailure = 1,
    kAuthenticationFailure = 2,
    kGeneralFailure = 3,
  };
  static constexpr const wchar_t* kWaitLimitKey = L"Debug\\LoginWaitLimitSeconds";

  static boost::shared_ptr<LoginController> CreateInstance();
  ~LoginController() override;

  // Once, on the main thread, before any request.
  void SetSessionInMainThread(boost::shared_ptr<ILoginSession> session);

  LoginStatus RequestLoginWithWait(std::uint32_t timeoutMs, bool showWindow,
                                   std::int64_t lastTokenNumber) override;
  // 0 when a newer token is held (the callback is not called), else 5; the callback (may be
  // empty) gets the attempt's outcome on the main thread.
  LoginStatus RequestLoginWithCallback(bool showWindow, std::int64_t lastTokenNumber,
                                       boost::function<void(LoginStatus)> callback);
  void TokenWasInvalid(std::int64_t tokenNumber) override;
  std::int64_t GetLastErrorCode() override;
  // The number of the newest token (0 before the first sign-in).
  std::int64_t GetTokenNumber();

  void LoginWithCredentials(const std::wstring& username, const std::wstring& password) override;
  void LoginUsingSAML(const std::wstring& email, const std::wstring& samlCertificate) override;
  void Closing() override;

  // The server error codes of a refused password.
  static bool IsLoginPasswordError(std::int64_t errorCode);

  // Ends the worker thread (process end, tests); requests after it fail.
  void Shutdown();

 private:
  LoginController() = default;

  // REQUIRES: mutex_ held.
  bool HasNewerTokenLocked(std::int64_t lastTokenNumber) const;
  void StartOrJoinAttemptLocked(bool showWindow);
  void WorkerThreadFunction();
  void TryZOPPILogin();
  // Sets the action to "waiting for the window", posts step to the main thread and waits
  // until the window answered.
  void HandOffToWindow(void (LoginController::*step)());
  void ShowLoginUI();
  void NotifyLoginUIFailure();
  // REQUIRES: mutex_ held via lock. Waits until the window answered (the action left 3).
  void WaitForWindowLocked(std::unique_lock<std::mutex>& lock);
  // A request answered early: the session gets the held token when its own copy is missing
  // or older.
  void HandTokenToSession(const boost::shared_ptr<AuthtokenData>& token);
  void NotifyLoginSuccess(const boost::shared_ptr<AuthtokenData>& token);
  void SignalAllWaitingObjects(LoginStatus status);
  // Ends the attempt (blocking waiters are woken) and hands back the callbacks it owes.
  std::vector<boost::shared_ptr<LoginControllerCallback>> EndAttempt(LoginStatus status);
  static void CallCallbacks(
      const std::vector<boost::shared_ptr<LoginControllerCallback>>& callbacks, LoginStatus status);
  void SetAction(WorkerThreadAction action);

  void ShowLoginUIInMainThread();
  void NotifyLoginFailureInMainThread();
  void NotifyLoginSuccessInMainThread();

  boost::shared_ptr<ILoginSession> session_;
  boost::shared_ptr<ICrossThreadMarshaller> marshaller_;
  std::thread worker_;

  std::mutex mutex_;
  std::condition_variable waiters_;  // an outcome was published
  std::condition_variable wakeUp_;   // the worker's action changed
  boost::shared_ptr<AuthtokenData> token_;
  std::int64_t tokenNumber_ = 0;
  std::uint64_t outcomes_ = 0;  // published outcomes so far
  bool withWindow_ = false;
  bool busy_ = false;
  bool success_ = false;
  bool stop_ = false;
  WorkerThreadAction action_ = kActionNone;
  std::vector<boost::shared_ptr<LoginControllerCallback>> callbacks_;
  std::uint32_t failureKind_ = kGeneralFailure;
  std::uint32_t httpStatus_ = 0;
  std::wstring errorMessage_;
  std::int64_t errorCode_ = 0;
  boost::shared_ptr<ILoginUXInterface> loginWindow_;
};

}  // namespace ZEV
