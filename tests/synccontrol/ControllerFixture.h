#pragma once

// The synchronisation controller over the pass fixture's context, with a clock and a session
// that the test drives.

#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "PassFixture.h"
#include "foundation/AppManagerBase.h"
#include "foundation/IUIController.h"
#include "foundation/PreferenceKeys.h"
#include "support/WaitFor.h"
#include "synccontrol/ISynchronizationClock.h"
#include "synccontrol/ISynchronizationControllerSession.h"
#include "synccontrol/SynchronizationController.h"

namespace ZEVTest {

// Time moves only when the test says. A wait ends when it is woken or when the test moves the
// time to its deadline.
class ManualClock : public ZEV::ISynchronizationClock {
 public:
  std::int64_t NowMilliseconds() override { return now_.load(); }
  bool WaitUntil(std::condition_variable_any& condition, std::unique_lock<std::mutex>& lock,
                 std::int64_t deadline, const std::function<bool()>& woken) override {
    {
      std::lock_guard<std::mutex> state(mutex_);
      deadline_ = deadline;
      ++waits_;
    }
    // The condition is notified on every wake-up; the short slice only notices moved time.
    while (!woken() && now_.load() < deadline) {
      condition.wait_for(lock, std::chrono::milliseconds(2));
    }
    std::lock_guard<std::mutex> state(mutex_);
    deadline_.reset();
    return woken();
  }

  void Advance(std::int64_t milliseconds) { now_ += milliseconds; }
  void Set(std::int64_t now) { now_ = now; }
  // The deadline of the wait in progress; empty while the thread is not waiting.
  std::optional<std::int64_t> Deadline() {
    std::lock_guard<std::mutex> state(mutex_);
    return deadline_;
  }
  int Waits() {
    std::lock_guard<std::mutex> state(mutex_);
    return waits_;
  }

 private:
  std::atomic<std::int64_t> now_{1000000};
  std::mutex mutex_;  // guards the two below
  std::optional<std::int64_t> deadline_;
  int waits_ = 0;
};

// The session as the controller sees it: sign-in answers from a script, the rest recorded.
class ScriptedControllerSession : public ZEV::ISynchronizationControllerSession {
 public:
  int RequestLoginWithWait(std::uint32_t timeoutMs, bool showWindow,
                           std::int64_t lastTokenNumber) override {
    ++logins;
    lastLoginToken = lastTokenNumber;
    loginWindow = showWindow;
    if (blockLogins) {
      // A sign-in that takes its whole slice.
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return release_; });
      return 4;
    }
    return loginAnswer.load();
  }
  std::int64_t CurrentTokenNumber() override { return tokenNumber.load(); }
  void RestartSession() override { ++restarts; }
  void OnWorkspaceConfigurationError(ZEV::IConfiguration::Status status) override {
    ++configurationErrors;
    configurationStatus = status;
  }
  void PhoneHome() override { ++phoneHomes; }

  void ReleaseLogins() {
    std::lock_guard<std::mutex> lock(mutex_);
    release_ = true;
    released_.notify_all();
  }

  std::atomic<int> loginAnswer{0};
  std::atomic<bool> blockLogins{false};
  std::atomic<int> logins{0};
  std::atomic<std::int64_t> lastLoginToken{-2};
  std::atomic<bool> loginWindow{false};
  std::atomic<std::int64_t> tokenNumber{7};
  std::atomic<int> restarts{0};
  std::atomic<int> configurationErrors{0};
  std::atomic<int> configurationStatus{0};
  std::atomic<int> phoneHomes{0};

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
};

class CountingUIController : public ZEV::IUIController {
 public:
  void RefreshApplicationIcon() override { ++refreshes; }
  void ShowWorkspaceRootFolder() override {}
  void ShowWorkspaceFolder(const std::wstring&) override {}
  void RevealWorkspaceFile(const std::wstring&) override {}
  void ShowFileSystemFolder(const std::wstring&) override {}
  std::atomic<int> refreshes{0};
};

// An application manager that knows the controller and a user interface.
class ControllerAppManager : public ZEV::AppManagerBase {
 public:
  static void Install(const boost::shared_ptr<ZEV::AppManagerBase>& manager) {
    mAppManagerSingletonSelf = manager;
  }
  boost::shared_ptr<ZEV::ISynchronizationController> GetSyncControllerImpl() override {
    return controller;
  }
  boost::shared_ptr<ZEV::IUIController> GetUIControllerImpl() override { return ui; }

  boost::shared_ptr<ZEV::SynchronizationController> controller;
  boost::shared_ptr<CountingUIController> ui{new CountingUIController};
};

class ControllerFixture : public PassFixture {
 protected:
  void SetUp() override {
    PassFixture::SetUp();
    ZEV::IPreferences::Instance()->SetSetting(ZEV::WS::kSyncPaused, false);
    controller_.reset(new ZEV::SynchronizationController(context_, session_fake_, clock_));
    controller_->AddStatusListener(listener_);
    manager_->controller = controller_;
    ControllerAppManager::Install(manager_);
  }
  void TearDown() override {
    controller_->Stop();
    session_fake_->ReleaseLogins();
    ControllerAppManager::Install(appManager_.Get());
    manager_->controller.reset();
    controller_.reset();
    for (const wchar_t* key :
         {ZEV::WS::kSyncPaused, L"manualsync", L"ForceFullSyncOnSyncNow", L"UseSilentReauth"}) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
    PassFixture::TearDown();
  }

  int Passes() { return journal_.Count("AnalyzeFolders"); }

  // Until the thread waits between passes (after `waitsBefore` earlier waits).
  void WaitUntilWaiting(int waitsBefore = 0) {
    ASSERT_TRUE(WaitFor([&] { return clock_->Deadline() && clock_->Waits() > waitsBefore; }))
        << "the thread never came to wait";
  }
  // Starts the thread and lets its first pass run.
  void StartAndSettle() {
    controller_->Start();
    ASSERT_TRUE(controller_->IsRunning());
    WaitUntilWaiting();
  }
  // The next pass blocks in its folder analysis until the pass's abort check is set, then
  // ends as an aborted pass does.
  void BlockNextPassUntilAborted() {
    inPass_ = false;
    script_.ThrowAt("AnalyzeFolders", [this] {
      inPass_ = true;
      const auto check = folderDelegate_->inputs.abortCheck;
      WaitFor([&] { return check->IsAborted(); });
      throw ZEV::OperationAbortedException();
    });
  }
  // The next pass blocks in its folder analysis until Release.
  void HoldNextPass() {
    inPass_ = false;
    release_ = false;
    script_.ThrowAt("AnalyzeFolders", [this] {
      inPass_ = true;
      WaitFor([&] { return release_.load(); });
    });
  }

  boost::shared_ptr<ManualClock> clock_{new ManualClock};
  boost::shared_ptr<ScriptedControllerSession> session_fake_{new ScriptedControllerSession};
  boost::shared_ptr<ControllerAppManager> manager_{new ControllerAppManager};
  boost::shared_ptr<ZEV::SynchronizationController> controller_;
  std::atomic<bool> inPass_{false};
  std::atomic<bool> release_{false};
};

}  // namespace ZEVTest
