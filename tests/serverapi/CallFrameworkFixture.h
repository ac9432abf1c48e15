/*
 * Runs server call tests against a live server, with a main loop that the test turns on its own
 * thread. SetUp starts the server before it creates the session, which needs the server's base
 * URL, and swaps in the loop that TearDown later takes out again. Tests build calls through the
 * session's call manager and then turn the loop until the result they wait for is there. The main
 * loop, the retry waits and the signature time offset are process-wide, so TearDown puts them back
 * for the next test.
 */
#pragma once

// An in-process reference server with one account, a session signed in against it through
// the test login controller, a main loop the test drives, and short retry waits.

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "RefServer.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/TestAppManager.h"
#include "platform/mainloop/PlainMainLoop.h"
#include "serverapi/EndTestSession.h"
#include "serverapi/IServerCall.h"
#include "serverapi/PendingServerCallRegistry.h"
#include "serverapi/RetryController.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"
#include "session/APISecuritySignature.h"
#include "session/SessionTestSupport.h"

namespace ZEVTest {

class CallFrameworkFixture : public testing::Test {
 protected:
  static constexpr const char* kUser = "ada@example.com";
  static constexpr const char* kPassword = "correct horse";

  void SetUp() override {
    options_.users = {{kUser, kPassword}};
    options_.enforceSignature = true;
    server_.reset(new ZEVRef::RefServer(options_));
    server_->Start();
    previousLoop_ = ZEV::IMainLoop::Install(loop_);
    ZEV::IPreferences::Instance()->SetSetting(ZEV::RetryController::kRetryWaitsKey, L"1,1,1");
    // The offset is static state: starting from zero keeps a value set by an earlier test out of
    // the signatures that the server enforces here.
    ZEV::Shared::Security::APISecuritySignature::SetServerTimeOffset(0);
    session_ = TestSession::Create(server_->BaseUrl(), L"ada@example.com", L"correct horse");
  }

  void TearDown() override {
    // Must come first: calls still in flight need the installed loop and the running server to
    // finish.
    EndTestSession(session_, *loop_);
    ZEV::IMainLoop::Install(previousLoop_);
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::RetryController::kRetryWaitsKey);
    ZEV::Shared::Security::APISecuritySignature::SetServerTimeOffset(0);
    server_->Stop();
  }

  boost::shared_ptr<ZEV::IServerCall> Call(
      ZEV::ServerCallManager::CallDestination destination, ZEV::ServerCallManager::Verb verb,
      const wchar_t* path, boost::shared_ptr<boost::property_tree::wptree> arguments = nullptr,
      boost::shared_ptr<ZEV::IServerCallback> callback = nullptr) {
    // The verb is also the index into VERB_STRINGS, so the path string and the call agree on it.
    return session_->GetCallManager()->CreateCall(
        destination, verb, ZEV::ZOAPI::GetMethodString(path),
        ZEV::ZOAPI::GetAPIPathString(ZEV::ServerCallManager::VERB_STRINGS[verb], path),
        std::move(arguments), std::move(callback));
  }

  // A workspace call that the server answers with 404.
  boost::shared_ptr<ZEV::IServerCall> UnknownFolderListing() {
    return session_->GetCallManager()->CreateCall(
        ZEV::ServerCallManager::kWorkspaceAPI, ZEV::ServerCallManager::kGET,
        ZEV::ZOAPI::GetMethodString(ZEV::ZOAPI::kGetFolderContents, L"nosuchfolder"),
        ZEV::ZOAPI::GetAPIPathString(ZEV::ZOAPI::kGET, ZEV::ZOAPI::kGetFolderContents,
                                     L"nosuchfolder"),
        nullptr, nullptr);
  }

  // Turns the main loop until the condition holds (the test's thread is the main thread).
  void RunMainLoopUntil(const std::function<bool()>& done) {
    // There is no deadline, so the condition must be one that a delivery or another thread will
    // make true. It is tested before the first turn.
    while (!done()) {
      loop_->RunOnce(boost::posix_time::milliseconds(100));
    }
  }

  // Declared first, so it is constructed before the server, loop and session and destroyed after
  // them.
  ScopedTestAppManager appManager_;
  ZEVRef::RefServerOptions options_;
  std::unique_ptr<ZEVRef::RefServer> server_;
  boost::shared_ptr<ZEV::PlainMainLoop> loop_{new ZEV::PlainMainLoop};
  boost::shared_ptr<ZEV::IMainLoop> previousLoop_;
  boost::shared_ptr<TestSession> session_;
};

}  // namespace ZEVTest
