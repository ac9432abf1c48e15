// The retry controller's waits: how many, how long by setting, and how a stop ends them.

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/IPreferences.h"
#include "foundation/TestAppManager.h"
#include "serverapi/IServerCallSession.h"
#include "serverapi/RetryController.h"

namespace {

using ZEV::RetryController;

// A session whose stop flag another thread can raise and which counts how often it is asked. The
// other members give empty answers.
class StopFlagSession : public ZEV::IServerCallSession {
 public:
  std::wstring WSServerBase() const override { return L""; }
  boost::shared_ptr<ZEV::IAuthenticator> CreateAuthenticator(int, const std::wstring&,
                                                             const std::wstring&) override {
    return {};
  }
  void TokenWasInvalid(std::int64_t) override {}
  void SetServerTime(const std::wstring&) override {}
  // The count goes up before the hook runs, so the hook sees the number of the current check,
  // starting at 1. The flag is read after the hook, so a stop raised inside it is returned by that
  // same check.
  bool IsSyncStopped() override {
    ++checks;
    if (onCheck) {
      onCheck(checks.load());
    }
    return stopped.load();
  }

  std::atomic<bool> stopped{false};
  std::atomic<int> checks{0};
  std::function<void(int)> onCheck;
};

class RetryControllerTest : public testing::Test {
 protected:
  // One-millisecond waits stand in for the defaults, which add up to 16 seconds.
  void SetUp() override { SetWaits(L"1,1,1"); }
  void TearDown() override {
    ZEV::IPreferences::Instance()->DeleteSetting(RetryController::kRetryWaitsKey);
  }
  static void SetWaits(const wchar_t* text) {
    ZEV::IPreferences::Instance()->SetSetting(RetryController::kRetryWaitsKey, text);
  }

  ZEVTest::ScopedTestAppManager appManager_;
  boost::shared_ptr<StopFlagSession> session_{new StopFlagSession};
};

// 0 means try again and 1 means give up. Three configured waits allow three repeats; the fourth
// question is refused, and so is the fifth, so a used-up controller does not start over.
TEST_F(RetryControllerTest, ThreeWaitsThenGivesUp) {
  const auto controller = RetryController::CreateInstance(session_);
  EXPECT_EQ(0, controller->ShouldContinue());
  EXPECT_EQ(0, controller->ShouldContinue());
  EXPECT_EQ(0, controller->ShouldContinue());
  EXPECT_EQ(1, controller->ShouldContinue());
  EXPECT_EQ(1, controller->ShouldContinue());
}

TEST_F(RetryControllerTest, StopDuringTheSecondWaitEndsItAndGivesUp) {
  // The first wait passes at once; the second would last ten minutes if nothing woke it.
  SetWaits(L"1,600000,1");
  const auto controller = RetryController::CreateInstance(session_);
  ASSERT_EQ(0, controller->ShouldContinue());
  // The second question checks the flag before its wait and again inside it; on that second
  // check another thread stops the synchronisation, as its controller's Stop would.
  const int armedAt = session_->checks.load();
  std::thread stopper;
  session_->onCheck = [&](int check) {
    // If the first question took two checks, armedAt is 2 and the stop starts at check 4.
    // Comparing for equality starts the thread once; assigning to a std::thread that is still
    // joinable would end the process.
    if (check == armedAt + 2) {
      stopper = std::thread([this] {
        // The flag is raised before the wait is interrupted, so the woken controller finds it set.
        session_->stopped = true;
        RetryController::InterruptWaits();
      });
    }
  };
  EXPECT_EQ(1, controller->ShouldContinue());
  stopper.join();
  // The hook refers to locals of this test, while the session is a member of the fixture and
  // outlives them.
  session_->onCheck = nullptr;
  EXPECT_EQ(1, controller->ShouldContinue()) << "no wait after a stop";
}

TEST_F(RetryControllerTest, StoppedBeforeTheWaitGivesUpWithoutWaiting) {
  // With a ten-minute wait configured, a controller that waited in spite of the stop could not go
  // unnoticed.
  SetWaits(L"600000");
  session_->stopped = true;
  EXPECT_EQ(1, RetryController::CreateInstance(session_)->ShouldContinue());
}

TEST_F(RetryControllerTest, WaitsComeFromTheSettingOrTheDefaults) {
  struct Case {
    const wchar_t* text;
    std::vector<int> waits;
  };
  const std::vector<int> defaults = {1000, 5000, 10000};
  // A setting counts as a whole or not at all: "1,,2" yields the three defaults, not 1 and 2.
  // Fewer than three waits are accepted, as is a space after the comma; a fourth entry, a negative
  // number or trailing letters bring back the defaults.
  const Case cases[] = {
      {L"", defaults},    {L"10,20,30", {10, 20, 30}}, {L"5", {5}},
      {L"1, 2", {1, 2}},  {L"1,2,3,4", defaults},      {L"-1", defaults},
      {L"ten", defaults}, {L"1,,2", defaults},         {L"1,2x", defaults},
  };
  for (const Case& c : cases) {
    SetWaits(c.text);
    EXPECT_EQ(c.waits, RetryController::ConfiguredWaits())
        << std::string(c.text, c.text + wcslen(c.text));
  }
}

}  // namespace
