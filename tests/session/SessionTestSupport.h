#pragma once

// A session for tests of the call framework and the authenticators, signed in against the
// in-process reference server by a small login controller (GET /users/logintoken with basic
// credentials, one attempt at a time, numbered tokens).

#include <atomic>
#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/Exceptions.h"
#include "serverapi/IHTTPRequest.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/IAuthenticationSession.h"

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

class TestSession;

class TestLoginController : public ZEV::ILoginController {
 public:
  explicit TestLoginController(boost::weak_ptr<TestSession> session)
      : session_(std::move(session)) {}

  LoginStatus RequestLoginWithWait(std::uint32_t timeoutMs, bool showWindow,
                                   std::int64_t lastTokenNumber) override;
  void TokenWasInvalid(std::int64_t tokenNumber) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tokenNumber == tokenNumber_) {
      token_.reset();
    }
  }
  std::int64_t GetLastErrorCode() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastErrorCode_;
  }

  // Sign-in attempts made so far.
  int Attempts() const { return attempts_.load(); }
  // Runs inside each attempt before the server is asked (tests hold attempts open with it).
  std::function<void()> beforeAttempt;

 private:
  boost::weak_ptr<TestSession> session_;
  std::mutex attemptMutex_;  // one attempt at a time
  std::mutex mutex_;         // guards the fields below
  boost::shared_ptr<ZEV::AuthtokenData> token_;
  std::int64_t tokenNumber_ = 0;
  std::int64_t lastErrorCode_ = 0;
  std::atomic<int> attempts_{0};
};

class TestSession : public ZEV::IAuthenticationSession {
 public:
  // baseUrl: scheme://host:port of the reference server (the context comes from the path).
  static boost::shared_ptr<TestSession> Create(const std::string& baseUrl, std::wstring user,
                                               std::wstring password) {
    boost::shared_ptr<TestSession> session(new TestSession);
    session->base_ = std::wstring(baseUrl.begin(), baseUrl.end());
    session->user_ = std::move(user);
    session->password_ = std::move(password);
    session->controller_.reset(new TestLoginController(session));
    session->manager_ = ZEV::ServerCallManager::CreateInstance(session);
    return session;
  }

  // Breaks the session <-> manager cycle; call at the end of a test.
  void Shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    manager_.reset();
  }

  boost::shared_ptr<ZEV::ServerCallManager> GetCallManager() {
    std::lock_guard<std::mutex> lock(mutex_);
    return manager_;
  }
  boost::shared_ptr<TestLoginController> Controller() { return controller_; }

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
  boost::shared_ptr<ZEV::ILoginController> GetLoginController() override { return controller_; }
  void GetBasicCredentials(std::wstring& username, std::wstring& password) override {
    std::lock_guard<std::mutex> lock(mutex_);
    username = user_;
    password = password_;
  }
  void SetPassword(const std::wstring& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    password_ = password;
  }

  std::atomic<int> sends{0};
  std::atomic<bool> syncStopped{false};
  std::atomic<int> stopChecks{0};
  // Runs on the thread asking IsSyncStopped (set before the calls start).
  std::function<void()> onStopCheck;

 private:
  TestSession() = default;

  std::wstring base_;
  boost::shared_ptr<TestLoginController> controller_;
  std::mutex mutex_;  // guards the fields below
  boost::shared_ptr<ZEV::ServerCallManager> manager_;
  boost::shared_ptr<ZEV::AuthtokenData> token_;
  std::wstring user_;
  std::wstring password_;
};

inline ZEV::ILoginController::LoginStatus TestLoginController::RequestLoginWithWait(
    std::uint32_t, bool, std::int64_t lastTokenNumber) {
  std::lock_guard<std::mutex> attempt(attemptMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lastTokenNumber != FORCE_LOGIN_TOKEN_INDEX && lastTokenNumber < tokenNumber_ && token_) {
      return kLoginSuccess;
    }
  }
  ++attempts_;
  if (beforeAttempt) {
    beforeAttempt();
  }
  const boost::shared_ptr<TestSession> session = session_.lock();
  const boost::shared_ptr<ZEV::ServerCallManager> manager =
      session ? session->GetCallManager() : nullptr;
  if (!manager) {
    return kLoginFailed;
  }
  const boost::shared_ptr<ZEV::IServerCall> call = manager->CreateCall(
      ZEV::ServerCallManager::kBasicAuthAPI, ZEV::ServerCallManager::kGET,
      ZEV::ZOAPI::GetMethodString(ZEV::ZOAPI::kGetLoginToken),
      ZEV::ZOAPI::GetAPIPathString(ZEV::ZOAPI::kGET, ZEV::ZOAPI::kGetLoginToken), nullptr, nullptr);
  std::wstring text;
  try {
    text = call->ExecuteSynchronousCall()->get<std::wstring>(L"authenticationToken.token");
  } catch (const std::exception&) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastErrorCode_ = call->GetResponseHandler()->GetZQIErrorCode();
    return lastErrorCode_ == 80024 ? kLoginPasswordRefused : kLoginFailed;
  }
  boost::shared_ptr<ZEV::AuthtokenData> token;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lastErrorCode_ = 0;
    token_.reset(
        new ZEV::AuthtokenData(text, ZEV::AuthtokenData::kLoginController, ++tokenNumber_));
    token = token_;
  }
  session->SetAuthToken(token);
  return kLoginSuccess;
}

}  // namespace ZEVTest
