#pragma once

// The login window against the in-process reference server: a host whose sign-in modes
// question and create-user call go over HTTP through a real session's call manager, a login
// callback that records what the window hands the login flow, and helpers to wait for the
// window's state and to read and answer its message boxes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <boost/make_shared.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RefServer.h"
#include "agent/AgentTestSupport.h"
#include "agent/QtMainLoop.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "foundation/TestAppManager.h"
#include "foundation/options/OptionManagement.h"
#include "serverapi/IWorkspaceSession.h"
#include "serverapi/PendingServerCallRegistry.h"
#include "serverapi/RetryController.h"
#include "session/SessionTestSupport.h"
#include "windows/login/ILoginWindowHost.h"
#include "windows/login/LinuxLoginUXInterface.h"
#include "windows/login/LoginWindowController.h"

namespace ZEVTest {

// Runs the event loop until done() holds. Every wait ends on a condition; a test that never
// meets it is ended by CTest's time-out.
inline void WaitUntil(const std::function<bool()>& done) {
  while (!done()) {
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
}

// What the window hands the login flow.
class RecordingLoginCallback : public ZEV::ILoginUXCallbackInterface {
 public:
  void LoginWithCredentials(const std::wstring& user, const std::wstring& password) override {
    events.push_back(L"password " + user + L" " + password);
  }
  void LoginUsingSAML(const std::wstring& email, const std::wstring& assertion) override {
    events.push_back(L"saml " + email + L" " + assertion);
  }
  void Closing() override { events.push_back(L"closing"); }

  std::vector<std::wstring> events;
};

// The create-user call's session: the test session's call manager.
class SignUpSession : public ZEV::IWorkspaceSession {
 public:
  explicit SignUpSession(boost::shared_ptr<TestSession> session) : session_(std::move(session)) {}
  boost::shared_ptr<ZEV::ServerCallManager> GetCallManager() override {
    return session_->GetCallManager();
  }
  void SetWorkspaceInfo(const ZEV::WorkspaceInformation&) override {}

 private:
  boost::shared_ptr<TestSession> session_;
};

// The agent's side of the window: options come from a real option store without sources (so
// type 1 follows the preference "AutoUpdate") unless a link is set here.
class TestLoginWindowHost : public ZEV::ILoginWindowHost {
 public:
  explicit TestLoginWindowHost(boost::shared_ptr<TestSession> session)
      : session_(std::move(session)),
        options_(std::vector<boost::shared_ptr<ZEV::OptionGetter>>(), nullptr) {
    session_->GetSAML()->SetSession(session_);
  }

  void AskIfEmailIsForSAMLUser(const std::wstring& email,
                               ZEV::SAML::AnswerCallback answer) override {
    asked.push_back(email);
    int* delivered = &answersDelivered;
    session_->GetSAML()->AskIfEmailIsForSAMLUser(
        email, [answer, delivered](ZEV::SAML::UseSAMLRequestStatus status,
                                   const std::wstring& message) {
          answer(status, message);
          ++*delivered;
        });
  }
  ZEV::OptionInformation GetOption(ZEV::OptionType type) override {
    const auto link = links.find(type);
    if (link != links.end()) {
      return ZEV::OptionInformation(0, type, false, link->second);
    }
    return options_.GetOptionByType(type);
  }
  boost::shared_ptr<ZEV::IWorkspaceSession> GetWorkspaceSession() override {
    return boost::make_shared<SignUpSession>(session_);
  }
  void DisplayURLInBrowser(const std::wstring& url) override { opened.push_back(url); }
  void BringAgentToFront() override {}
  void LoginWindowClosed() override { ++windowClosed; }

  std::map<ZEV::OptionType, std::wstring> links;
  std::vector<std::wstring> asked;
  std::vector<std::wstring> opened;
  int answersDelivered = 0;
  int windowClosed = 0;

 private:
  boost::shared_ptr<TestSession> session_;
  ZEV::OptionManagement options_;
};

// A visible message box on the window, or none.
inline QMessageBox* OpenMessage(QWidget* window) {
  for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
    if (box->isVisible()) {
      return box;
    }
  }
  return nullptr;
}

inline std::vector<std::string> ButtonTitles(QMessageBox* box) {
  std::vector<std::string> titles;
  for (QAbstractButton* button : box->buttons()) {
    titles.push_back(button->text().remove(QLatin1Char('&')).toStdString());
  }
  return titles;
}

// An in-process reference server with a password account and a single-sign-on account, a
// signed-out session against it and the bridge with its window.
class LoginWindowFixture : public testing::Test {
 protected:
  static constexpr const char* kUser = "ada@example.com";
  static constexpr const char* kPassword = "correct horse";
  static constexpr const char* kSamlUser = "sam@example.com";
  static constexpr const char* kAssertion = "assertion-of-sam";

  void SetUp() override {
    TestApplication();
    options_.users = {{kUser, kPassword}};
    options_.samlUsers = {{kSamlUser, kAssertion}};
    options_.recordRequests = true;
    server_.reset(new ZEVRef::RefServer(options_));
    server_->Start();
    previousLoop_ = ZEV::IMainLoop::Install(boost::make_shared<ZEV::QtMainLoop>());
    session_ = TestSession::Create(server_->BaseUrl(), L"", L"");
    host_ = boost::make_shared<TestLoginWindowHost>(session_);
    host_->links[ZEV::kOptionLinkSSOLogin] =
        ZEV::UTF8ToWide(server_->BaseUrl() + "/web/loginSSO");
    ZEV::IPreferences::Instance()->SetSetting(ZEV::RetryController::kRetryWaitsKey, L"1,1,1");
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::kAccountVerified);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::kAutoupdate);
  }

  void TearDown() override {
    bridge_.reset();
    // Calls that answered still post their last step: let them land before the session goes.
    const auto registry = boost::dynamic_pointer_cast<ZEV::PendingServerCallRegistry>(
        session_->GetCallManager()->GetRegistry());
    WaitUntil([&] { return !registry || registry->PendingCallCount() == 0; });
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    session_->Shutdown();
    session_.reset();
    QApplication::processEvents();
    ZEV::IMainLoop::Install(previousLoop_);
    server_->Stop();
  }

  // Opens the window as the login flow does.
  ZEV::LoginWindowController& Open(const std::wstring& user, const std::wstring& password = L"") {
    bridge_ = ZEV::LinuxLoginUXInterface::CreateInstance(host_);
    bridge_->ShowLoginUX(callback_, user, password, false);
    return *bridge_->Window();
  }

  // The API requests to a path (without the context) served so far.
  std::size_t RequestsTo(const std::string& path) const {
    std::size_t count = 0;
    for (const ZEVRef::RecordedRequest& request : server_->Requests()) {
      count += request.path == path ? 1 : 0;
    }
    return count;
  }

  ScopedTestAppManager appManager_;
  ZEVRef::RefServerOptions options_;
  std::unique_ptr<ZEVRef::RefServer> server_;
  boost::shared_ptr<ZEV::IMainLoop> previousLoop_;
  boost::shared_ptr<TestSession> session_;
  boost::shared_ptr<TestLoginWindowHost> host_;
  boost::shared_ptr<RecordingLoginCallback> callback_ = boost::make_shared<RecordingLoginCallback>();
  boost::shared_ptr<ZEV::LinuxLoginUXInterface> bridge_;
};

}  // namespace ZEVTest
