// The reminder of recently added folders: its list, its thread and its wait.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/NotifyTestSupport.h"
#include "agent/notify/RecentlyAddedFoldersController.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"

namespace {

// Name and ID are what the controller compares when it removes a folder, so these two are enough
// for the tests.
ZEV::FolderInformation Folder(const std::wstring& name, const std::wstring& id) {
  ZEV::FolderInformation folder;
  folder.SetFolderName(name);
  folder.SetFolderID(id);
  return folder;
}

class RecentlyAddedFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVTest::TestApplication();
    prefs_->SetSetting(L"Notifications", true);
    prefs_->SetSetting(L"NotDisplay", std::wstring(L"600"));
    // The preferences outlast a test, so the waiting time is deleted before and after each one.
    // Without it the wait is 60 minutes.
    prefs_->DeleteSetting(L"RAFRedisplayTime");
  }
  void TearDown() override {
    manager_->CloseAllMessages();
    ZEV::NotificationUX::ShutdownNotificationUX();
    prefs_->DeleteSetting(L"RAFRedisplayTime");
  }

  boost::shared_ptr<ZEV::IPreferences> prefs_ = ZEV::IPreferences::Instance();
  boost::shared_ptr<ZEV::NotificationManager> manager_ = ZEV::NotificationManager::Instance();
};

// The constructor's argument is the length of a "minute". With a waiting time of 1, a cycle lasts
// 20 milliseconds, so three reminders come quickly.
TEST_F(RecentlyAddedFoldersTest, AFolderIsShownWhenAddedAndAgainEachCycle) {
  prefs_->SetSetting(L"RAFRedisplayTime", std::wstring(L"1"));
  ZEV::RecentlyAddedFoldersController reminder(std::chrono::milliseconds(20));
  reminder.Start();
  reminder.AddFolder(Folder(L"Projects", L"F1"));
  // The thread's cycles queue it again; an equal reminder is queued only once.
  for (int shown = 1; shown <= 3; ++shown) {
    // The wait also turns the event loop. Cycles that pass before the queue is emptied do not
    // raise the count above 1, so comparing with exactly 1 is not a race.
    ASSERT_TRUE(ZEVTest::WaitWithEvents([&] { return manager_->QueuedCount() == 1; }));
    manager_->ShowAllMessages();
    // Nothing is closed between the rounds, so the shown list grows by one each time and its last
    // entry is the newest.
    ASSERT_EQ(static_cast<size_t>(shown), manager_->Shown().size());
    EXPECT_EQ(ZEV::RecentlyAddedFolderMessage(L"Projects"), manager_->Shown().back()->Text());
    EXPECT_EQ(L"NotificationClickSSRAFolder:", manager_->Shown().back()->ClickAction());
  }
  reminder.Stop();
  EXPECT_FALSE(reminder.IsRunning());
}

// The three folders overlap in name or in ID, but only the first matches both. The other two keep
// their order. The list works without the thread, which is not started here.
TEST_F(RecentlyAddedFoldersTest, RemovingMatchesNameAndID) {
  ZEV::RecentlyAddedFoldersController reminder;
  reminder.AddFolder(Folder(L"Shared", L"F1"));
  reminder.AddFolder(Folder(L"Shared", L"F2"));
  reminder.AddFolder(Folder(L"Other", L"F1"));
  reminder.RemoveFolder(Folder(L"Shared", L"F1"));
  ASSERT_EQ(2u, reminder.GetFolderCount());
  EXPECT_EQ(L"F2", reminder.GetFolders()[0].GetFolderID());
  EXPECT_EQ(L"Other", reminder.GetFolders()[1].GetFolderName());
  reminder.RemoveAllFolders();
  EXPECT_EQ(0u, reminder.GetFolderCount());
}

TEST_F(RecentlyAddedFoldersTest, StopWakesTheThreadFromItsWait) {
  ZEV::RecentlyAddedFoldersController reminder;  // real minutes: a wait of an hour
  reminder.Start();
  reminder.Start();  // already running: nothing
  EXPECT_TRUE(reminder.IsRunning());
  reminder.Stop();  // returns only once the thread has ended
  EXPECT_FALSE(reminder.IsRunning());
  // Stop() leaves nothing behind that would make the new thread end at once or keep it from
  // starting.
  reminder.Start();  // and it can start again
  reminder.Stop();
}

TEST_F(RecentlyAddedFoldersTest, TheWaitIsAtLeastOneMinute) {
  struct Case {
    const wchar_t* text;  // nullptr: not set
    long minutes;
  };
  // Leading blanks are skipped and the number is read up to the first other character, so "15x"
  // gives 15. Text without a number counts as 0, and anything below 1 is raised to 1. Only a
  // missing setting gives the 60.
  for (const Case& c : {Case{nullptr, 60}, Case{L"15x", 15}, Case{L"0", 1}, Case{L"-4", 1},
                        Case{L"abc", 1}, Case{L" 2", 2}}) {
    if (c.text) {
      prefs_->SetSetting(L"RAFRedisplayTime", std::wstring(c.text));
    } else {
      prefs_->DeleteSetting(L"RAFRedisplayTime");
    }
    EXPECT_EQ(c.minutes, ZEV::RecentlyAddedFoldersController::RedisplayMinutes())
        << (c.text ? ZEV::WideToUTF8(c.text) : "(not set)");
  }
}

}  // namespace
