#pragma once

// A session for tests of the call framework, the authenticators and the sign-in, built from
// the real credentials, certificate store, login controller and call manager.

#include <atomic>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "serverapi/IHTTPRequest.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/Credentials.h"
#include "session/ILoginSession.h"
#include "session/ILoginUXInterface.h"
#include "session/LoginController.h"
#include "session/SAML.h"

namespace ZEVTest {

// Counts the sends of the calls it authenticates (every send fills the headers once).
class CountingAuthenticator : public ZEV::IAuthenticator {
 public:
  CountingAuthenticator(boost::shared_ptr<ZEV::IAuthenticator> inner, std::atomic<int>& sends)
      : inner_(std::move(inner)), sends_(sends) {}
  void FillHeaders(ZEV::IHTTPRequest* request) override {
    ++sends_;
    inner_->FillHeaders(request);
  }
  bool Reauthenticate(int status, ZEV::IHTTPRequest* request) override {
    return inner_->Reauthenticate(status, request);
  }
  long GetLastTokenNumberUsed() override { return inner_->GetLastTokenNumberUsed(); }

 private:
  boost::shared_ptr<ZEV::IAuthenticator> inner_;
  std::atomic<int>& sends_;
};

// A login window that the test drives: records what the controller shows and answers through
// the script (on the main thread, like the window would).
class TestLoginWindow : public ZEV::ILoginUXInterface {
 public:
  void ShowLoginUX(boost::shared_ptr<ZEV::ILoginUXCallbackInterface> callback,
                   const std::wstring& username, const std::wstring& password, bool) override {
    this->callback = callback;
    shownUser = username;
    shownPassword = password;
    ++shows;
    if (onShow) {
      onShow(*this);
    }
  }
  void LoginResult(std::uint32_t failureKind, std::uint32_t httpStatus, const std::wstring&,
                   std::int64_t errorCode) override {
    results.push_back({failureKind, httpStatus, errorCode});
    if (onResult) {
      onResult(*this);
    }
  }

  struct Result {
    std::uint32_t kind;
    std::uint32_t status;
    std::int64_t code;
  };
  boost::shared_ptr<ZEV::ILoginUXCallbackInterface> callback;
  std::wstring shownUser, shownPassword;
  int shows = 0;
  std::vector<Result> results;
  std::function<void(TestLoginWindow&)> onShow;
  std::function<void(TestLoginWindow&)> onResult;
};

// The session's sign-in services with the real credentials, certificate store and login
// controller, and a call manager; the flags and counters belong to the test.
class TestSession : public ZEV::ILoginSession {
 public:
  // baseUrl: scheme://host:port of the server (the context comes from the path).
  static boost::shared_ptr<TestSession> Create(const std::string& baseUrl, std::wstring user,
                                               std::wstring password) {
    boost::shared_ptr<TestSession> session(new TestSession);
    session->base_ = std::wstring(baseUrl.begin(), baseUrl.end());
    session->credentials_ = ZEV::Credentials::CreateInstance();
    session->credentials_->SetUsernameAndPassword(user, password);
    session->saml_ = ZEV::SAML::CreateInstance(session->credentials_);
    session->manager_ = ZEV::ServerCallManager::CreateInstance(session);
    session->controller_ = ZEV::LoginController::CreateInstance();
    session->controller_->SetSessionInMainThread(session);
    return session;
  }

  // Stops the login worker and breaks the cycles between the session and its services; call
  // at the end of a test.
  void Shutdown() {
    const boost::shared_ptr<ZEV::LoginController> controller = Controller();
    controller->Shutdown();
    window.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    manager_.reset();
    controller_.reset();
  }

  boost::shared_ptr<ZEV::ServerCallManager> GetCallManager() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return manager_;
  }
  boost::shared_ptr<ZEV::LoginController> Controller() {
    std::lock_guard<std::mutex> lock(mutex_);
    return controller_;
  }
  boost::shared_ptr<ZEV::Credentials> GetCredentials() override { return credentials_; }
  boost::shared_ptr<ZEV::SAML> GetSAML() override { return saml_; }
  void LoginSuccessful() override {
    ++loginsSuccessful;
    if (onLoginSuccessful) {
      onLoginSuccessful();
    }
  }
  boost::shared_ptr<ZEV::ILoginUXInterface> CreateLoginUX() override { return window; }

  std::wstring WSServerBase() const override { return base_; }
  boost::shared_ptr<ZEV::IAuthenticator> CreateAuthenticator(int type, const std::wstring& url,
                                                             const std::wstring& apiPath) override {
    return boost::shared_ptr<ZEV::IAuthenticator>(new CountingAuthenticator(
        IAuthenticationSession::CreateAuthenticator(type, url, apiPath), sends));
  }
  bool IsSyncStopped() override {
    ++stopChecks;
    if (onStopCheck) {
      onStopCheck();
    }
    return syncStopped.load();
  }
  boost::shared_ptr<ZEV::AuthtokenData> GetAuthtoken() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return token_ ? token_->Copy() : boost::shared_ptr<ZEV::AuthtokenData>();
  }
  void SetAuthToken(const boost::shared_ptr<ZEV::AuthtokenData>& token) override {
    std::lock_guard<std::mutex> lock(mutex_);
    token_ = token->Copy();
  }
  boost::shared_ptr<ZEV::ILoginController> GetLoginController() override { return Controller(); }
  void SetPassword(const std::wstring& password) {
    credentials_->SetUsernameAndPassword(credentials_->Username(), password);
  }

  std::atomic<int> sends{0};
  std::atomic<bool> syncStopped{false};
  std::atomic<int> stopChecks{0};
  std::atomic<int> loginsSuccessful{0};
  // Runs on the thread asking IsSyncStopped (set before the calls start).
  std::function<void()> onStopCheck;
  // Called on the main thread each time the session hears of a sign-in.
  std::function<void()> onLoginSuccessful;
  // What CreateLoginUX hands out (set before a window is asked for); empty: none can be shown.
  boost::shared_ptr<TestLoginWindow> window;

 private:
  TestSession() = default;

  std::wstring base_;
  boost::shared_ptr<ZEV::Credentials> credentials_;
  boost::shared_ptr<ZEV::SAML> saml_;
  std::mutex mutex_;  // guards the fields below
  boost::shared_ptr<ZEV::LoginController> controller_;
  boost::shared_ptr<ZEV::ServerCallManager> manager_;
  boost::shared_ptr<ZEV::AuthtokenData> token_;
};

}  // namespace ZEVTest
