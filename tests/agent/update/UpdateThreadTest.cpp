// ctest-label: component
// The update thread: a check at once after Start, the notification on the main thread, the
// interval between checks, and Stop ending a wait or a download at once.

#include <atomic>
#include <future>

#include "UpdateAgentFixture.h"
#include "support/LogLines.h"
#include "support/WaitFor.h"

namespace {

using ZEVTest::WaitFor;

class Recorder : public ZEV::IUpdateNotification {
 public:
  void OnUpdateAvailable(bool mandatory) override {
    mandatory_ = mandatory;
    ++calls_;
  }
  std::atomic<int> calls_{0};
  std::atomic<bool> mandatory_{false};
};

class UpdateThreadTest : public ZEVTest::UpdateAgentFixture {};

TEST_F(UpdateThreadTest, ChecksAtOnceNotifiesOnTheMainLoopAndStopsWithoutWaiting) {
  auto& agent = MakeAgent();
  const boost::shared_ptr<Recorder> recorder(new Recorder);
  agent.SetUpdateNotification(recorder);
  Offer("2.0", true);
  agent.Start();
  EXPECT_TRUE(agent.IsRunning());
  RunMainLoopUntil([&] { return recorder->calls_ > 0; });
  EXPECT_TRUE(recorder->mandatory_);
  EXPECT_EQ(L"2.0", Preference(ZEV::WS::kDownloadedVersion));
  // The thread now waits a week; Stop must end that wait rather than outlast it.
  agent.Stop();
  EXPECT_FALSE(agent.IsRunning());
  EXPECT_EQ(1u, server_->UpdateRequests().manifest);

  agent.Start();  // a stopped agent starts again and checks at once
  ASSERT_TRUE(WaitFor([&] { return server_->UpdateRequests().manifest == 2; }));
  agent.Stop();
}

TEST_F(UpdateThreadTest, StopDuringADownloadEndsItAtTheNextBlockAndEndsTheThread) {
  auto& agent = MakeAgent();
  Offer("2.0", false, Signature::kGood, 512 * 1024);
  server_->HoldUpdateArchive(64 * 1024);
  ZEVTest::LogLines log;
  agent.Start();
  ASSERT_TRUE(WaitFor([&] { return server_->UpdateArchivesHeld() == 1; }));
  std::future<void> stopped = std::async(std::launch::async, [&] { agent.Stop(); });
  ASSERT_TRUE(WaitFor([&] { return !agent.IsRunning(); }));
  server_->HoldUpdateArchive(0);  // the next block reaches the agent, which is stopped by now
  stopped.get();
  EXPECT_EQ(1u, log.Containing("OperationAbortedException").size());
  EXPECT_EQ(1u, server_->UpdateRequests().signature) << "fetched before the archive";
  EXPECT_EQ(L"<none>", Preference(ZEV::WS::kDownloadedVersion));
  EXPECT_TRUE(UpdatesEntries().empty()) << "the partial download is deleted";
  EXPECT_EQ(1u, server_->UpdateRequests().manifest) << "the thread left its loop";
}

TEST_F(UpdateThreadTest, IntervalIsReadAsWholeMinutesWithSaneFallbacks) {
  auto& agent = MakeAgent();
  struct Case {
    const wchar_t* text;  // null: no preference
    std::int64_t minutes;
    bool warned;
  };
  const Case cases[] = {
      {nullptr, 10080, false}, {L"60", 60, false}, {L"x", 10080, true},  {L"", 10080, true},
      {L"1.5", 10080, true},   {L"0", 1, true},    {L"-30", 1, true},    {L"1", 1, false},
      {L"99999999999999", ZEV::LinuxAutoUpdateAgent::kLongestIntervalMinutes, false},
  };
  const auto preferences = ZEV::IPreferences::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? L"(none)" : c.text);
    if (c.text == nullptr) {
      preferences->DeleteSetting(ZEV::IAutoUpdateAgent::kUpdateIntervalKey);
    } else {
      preferences->SetSetting(ZEV::IAutoUpdateAgent::kUpdateIntervalKey, c.text);
    }
    ZEVTest::LogLines log;
    EXPECT_EQ(c.minutes, agent.GetUpdateIntervalMinutes());
    EXPECT_EQ(c.minutes, agent.GetUpdateIntervalMinutes());
    EXPECT_EQ(c.warned ? 1u : 0u, log.Containing("NewVersionUpdateInterval").size())
        << "one warning for a text, however often it is read";
  }
}

// A bad interval neither ends the thread nor makes it ask the server again and again.
TEST_F(UpdateThreadTest, BadIntervalKeepsTheThreadAtItsPace) {
  for (const wchar_t* text : {L"x", L"0"}) {
    SCOPED_TRACE(text);
    ZEV::IPreferences::Instance()->SetSetting(ZEV::IAutoUpdateAgent::kUpdateIntervalKey, text);
    auto& agent = MakeAgent();
    Offer("1.0");
    const std::uint64_t before = server_->UpdateRequests().manifest;
    ZEVTest::LogLines log;
    agent.Start();
    ASSERT_TRUE(WaitFor([&] { return !log.Containing("NewVersionUpdateInterval").empty(); }));
    agent.Stop();
    EXPECT_EQ(1u, server_->UpdateRequests().manifest - before);
    EXPECT_TRUE(log.Containing("exception in void ZEV::LinuxAutoUpdateAgent::ExecuteThread()")
                    .empty())
        << "the thread did not end early";
  }
}

}  // namespace
