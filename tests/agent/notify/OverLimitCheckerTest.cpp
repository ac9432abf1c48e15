// Over-limit alerts: when each is shown and how often it repeats, on a fake clock and fake
// conditions; the alerts themselves go through the real notification manager.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/make_shared.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/notify/IOverLimitConditions.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMarkup.h"
#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/OverLimitChecker.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "support/LogLines.h"
#include "support/TempHome.h"

namespace {

// What the checker is told about the account and the sync. A test changes the plain fields between
// two checks and the next check reads the new values. With the defaults nothing is exceeded, so a
// check has nothing to show.
struct Conditions : ZEV::IOverLimitConditions {
  bool storage = false, paused = false, folderFiles = false, openFiles = false,
       folderFolders = false, fileSize = false;
  int connectionRetries = 0, timeoutRetries = 0;
  // The lists are independent of the flags above. A flag set with an empty list still gives an
  // alert, but one that speaks of "some folders" and names none.
  PathList folderFilePaths, openFilePaths, folderFolderPaths, fileSizePaths;

  bool HasExceededAvailableStorage() override { return storage; }
  bool IsPaused() override { return paused; }
  int GetConnectionRetries() override { return connectionRetries; }
  int GetTimeoutRetries() override { return timeoutRetries; }
  bool HasUploadFolderFileLimitError() override { return folderFiles; }
  // A download that is denied access stands for a file that is open on this computer, hence the
  // name of the field: the alert asks for the files to be closed.
  bool HasDownloadAccessDeniedError() override { return openFiles; }
  bool HasUploadFolderFolderLimitError() override { return folderFolders; }
  bool HasUploadFileSizeExceededError() override { return fileSize; }
  PathList GetSessionUploadFolderFileLimitErrorPaths() override { return folderFilePaths; }
  PathList GetSessionDownloadAccessDeniedFilePaths() override { return openFilePaths; }
  PathList GetSessionUploadFolderFolderLimitErrorPaths() override { return folderFolderPaths; }
  PathList GetSessionUploadFileSizeExceededErrorPaths() override { return fileSizePaths; }
  // The alerts print the limits with separators, so 1000 is expected as "1,000" and 25000 as
  // "25,000".
  unsigned long long MaxFilesInFolder() override { return 1000; }
  unsigned long long MaxFoldersInFolder() override { return 25000; }
};

// One key for each alert, holding as text the time in seconds from which it may be shown again.
// The order matters: storage and pause come first, and the loops that start at 2 mean the six
// alerts that a pause silences.
const wchar_t* const kDisplayAfterKeys[] = {
    L"StorageQuotaDisplayAfter",  L"SyncPausedDisplayAfter",        L"NoInternetConnectionDisplayAfter",
    L"TimeoutDisplayAfter",       L"FolderFileLimitDisplayAfter",   L"AccessDeniedDisplayAfter",
    L"FolderFolderLimitDisplayAfter", L"FileSizeLimitDisplayAfter"};

// The fake present, in seconds. The tests give their times as offsets from it, so no test depends
// on the real clock.
constexpr std::int64_t kNow = 1800000000;

// The checker keeps its state in the preferences and in a start-up mark of the process, and both
// outlast a test. The set-up therefore brings both to a known point before a test sets its
// conditions.
class OverLimitCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVTest::TestApplication();
    for (const wchar_t* key : kDisplayAfterKeys) {
      // A time left by an earlier test could hold back an alert that this one expects.
      prefs_->DeleteSetting(key);
    }
    // Single tests override these two. Absent, they leave the checker with its defaults, which the
    // other tests count on.
    for (const wchar_t* key : {L"FolderLimitTimeout", L"TimeoutRetries"}) {
      prefs_->DeleteSetting(key);
    }
    prefs_->SetSetting(L"Notifications", true);
    prefs_->SetSetting(L"AlertNotDisplay", std::wstring(L"600"));
    // Makes the next check count as the first of the process again. The check below uses that up
    // while no condition is set, so a test gets the start-up behaviour only if it resets the mark
    // itself.
    ZEV::OverLimitChecker::ResetStartUp();
    Check(kNow - 100000);  // the process's first check is behind every test
    Take();
  }
  // The notification manager is shared by the tests, so an alert left open would turn up in the
  // next test's list.
  void TearDown() override {
    ZEV::NotificationManager::Instance()->CloseAllMessages();
    ZEV::NotificationUX::ShutdownNotificationUX();
  }

  void Check(std::int64_t now) { ZEV::OverLimitChecker::CheckForOverLimit(conditions_, now); }

  // The alerts shown since the last call, as "text | click action".
  std::vector<std::wstring> Take() {
    std::vector<std::wstring> shown;
    const auto manager = ZEV::NotificationManager::Instance();
    // The texts are copied before the messages are closed. Closing them is what makes the next
    // call return only newer alerts.
    for (const auto& notification : manager->Shown()) {
      shown.push_back(ZEV::NotificationMarkup::PlainText(notification->Text()) + L" | " +
                      notification->ClickAction());
    }
    manager->CloseAllMessages();
    return shown;
  }

  boost::shared_ptr<ZEV::IPreferences> prefs_ = ZEV::IPreferences::Instance();
  Conditions conditions_;
};

// The expected strings have the form that Take() builds. What follows the colon of the click
// action is its argument, such as a path, and here there is none.
const std::wstring kPaused = L"Syncing is paused | NotificationClickNULL:";
const std::wstring kQuota =
    L"You have exceeded the available storage space in your Tarnwick account. Click here to "
    L"upgrade | NotificationClickViewAccount:";
const std::wstring kNoConnection =
    L"There is no internet connection.  Please reconnect to the Internet | NotificationClickNULL:";
const std::wstring kTimeout =
    L"Failed to connect to Tarnwick. An attempt will be made to reconnect | "
    L"NotificationClickNULL:";
using Shown = std::vector<std::wstring>;

TEST_F(OverLimitCheckerTest, PausedAtStartIsShownAtOnceThenOncePerTimeout) {
  conditions_.paused = true;
  // This stored time would hold the alert back for another 5000 seconds. The first check after a
  // start ignores it.
  prefs_->SetSetting(L"SyncPausedDisplayAfter", std::to_wstring(kNow + 5000));
  ZEV::OverLimitChecker::ResetStartUp();
  Check(kNow);
  EXPECT_EQ(Shown{kPaused}, Take());
  // The alert at the start has stored a new time, so two minutes later nothing is shown.
  Check(kNow + 120);
  EXPECT_EQ(Shown{}, Take());
  // One second past the four hours, which are 14400 seconds.
  Check(kNow + 14401);
  EXPECT_EQ(Shown{kPaused}, Take());
}

TEST_F(OverLimitCheckerTest, QuotaRepeatsEveryFourHoursEvenWhilePaused) {
  conditions_.storage = true;
  conditions_.paused = true;
  Check(kNow);
  // Quota comes before pause in the order of the checks. The inner parentheses keep the comma in
  // the braces from splitting the macro's arguments.
  EXPECT_EQ((Shown{kQuota, kPaused}), Take());
  // One second before the four hours are over, both alerts are still held back.
  Check(kNow + 14399);
  EXPECT_EQ(Shown{}, Take());
  Check(kNow + 14401);
  EXPECT_EQ((Shown{kQuota, kPaused}), Take());
  // Once the condition ends, the stored time is deleted, so a later excess is shown at once
  // instead of waiting out the old four hours.
  conditions_.storage = false;
  Check(kNow + 14402);
  EXPECT_FALSE(prefs_->SettingExists(L"StorageQuotaDisplayAfter"));
}

TEST_F(OverLimitCheckerTest, PausedSilencesTheOtherChecksAndForgetsThem) {
  for (int i = 2; i < 8; ++i) {
    // These times have already passed, so they hold nothing back: it is the pause alone that keeps
    // the six alerts from being shown.
    prefs_->SetSetting(kDisplayAfterKeys[i], std::to_wstring(kNow - 1));
  }
  conditions_.paused = true;
  // Five is the default threshold for both kinds of retries, so these two alerts would be due as
  // well.
  conditions_.connectionRetries = conditions_.timeoutRetries = 5;
  conditions_.folderFiles = conditions_.openFiles = conditions_.folderFolders =
      conditions_.fileSize = true;
  Check(kNow);
  EXPECT_EQ(Shown{kPaused}, Take());
  // The times are gone although the conditions still hold. A pause does not just delay these
  // alerts, it drops their waiting times.
  for (int i = 2; i < 8; ++i) {
    EXPECT_FALSE(prefs_->SettingExists(kDisplayAfterKeys[i])) << ZEV::WideToUTF8(kDisplayAfterKeys[i]);
  }
}

TEST_F(OverLimitCheckerTest, RetriesAreShownFromExactlyTheThreshold) {
  struct Step {
    int retries;
    std::int64_t at;
    Shown shown;
  };
  // The steps share one stored time, so their order matters. The alert at +10 sets the next one to
  // +3610: +100 is too early and +3611 is late enough. Zero retries delete the time. After that, 7
  // shows nothing, because an alert starts only at exactly 5 and above that is merely repeated.
  const std::vector<Step> steps = {
      {4, kNow, {}},
      {5, kNow + 10, {kNoConnection}},
      {5, kNow + 100, {}},
      {6, kNow + 3611, {kNoConnection}},  // above the threshold, once per hour
      {0, kNow + 3700, {}},               // cleared: forgotten
      {7, kNow + 3800, {}},               // first seen above the threshold: nothing
      {7, kNow + 9000, {}},
  };
  for (const Step& step : steps) {
    conditions_.connectionRetries = step.retries;
    Check(step.at);
    EXPECT_EQ(step.shown, Take()) << step.retries << " at +" << (step.at - kNow);
  }
  // The steps with 7 retries stored nothing, so the key is still absent since the count fell to
  // zero.
  EXPECT_FALSE(prefs_->SettingExists(L"NoInternetConnectionDisplayAfter"));
}

// One path gives an alert that names the item and opens it on a click. Several give a general text
// that opens the root folder.
TEST_F(OverLimitCheckerTest, PathNoticesNameOneItemOrSumUp) {
  ZEVTest::TempDir dir;
  const std::string open1 = dir.Sub("report.docx"), open2 = dir.Sub("plan.xlsx");
  std::ofstream(open1) << "x";
  std::ofstream(open2) << "y";
  conditions_.openFiles = true;
  conditions_.openFilePaths = {ZEV::UTF8ToWide(open1), ZEV::UTF8ToWide(open2)};
  conditions_.fileSize = true;
  // This path is never created: it is a file that was deleted after its upload had failed.
  conditions_.fileSizePaths = {ZEV::UTF8ToWide(dir.Sub("deleted-since.iso"))};
  const std::string big = dir.Sub("Big");
  // Unlike the file above, the folder really exists, so its alert can name it.
  ASSERT_EQ(0, ::mkdir(big.c_str(), 0755));
  conditions_.folderFiles = true;
  conditions_.folderFilePaths = {ZEV::UTF8ToWide(big)};
  Check(kNow);
  EXPECT_EQ((Shown{L"You have more than 1,000 files in Big. Please move some files to another "
                   L"folder to continue sync. | NotificationClickOpenFile:" + ZEV::UTF8ToWide(big),
                   L"There are new versions of some files in the cloud. We can't sync them until "
                   L"the files are closed. | NotificationClickOpenRootFolder:"}),
            Take());
  // The notice of the file since deleted is not shown, but its time still counts.
  EXPECT_TRUE(prefs_->SettingExists(L"FileSizeLimitDisplayAfter"));
}

TEST_F(OverLimitCheckerTest, FolderLimitsShareTheirTimeout) {
  // One setting serves both folder limits and replaces their usual wait with 60 seconds. The path
  // lists stay empty, so both texts speak of "some folders".
  prefs_->SetSetting(L"FolderLimitTimeout", std::wstring(L"60"));
  conditions_.folderFiles = conditions_.folderFolders = true;
  const Shown both = {
      L"You have more than 1,000 files in some folders. Please move some files to another "
      L"folder to continue sync. | NotificationClickOpenRootFolder:",
      L"You have more than 25,000 folders in some folders. Please move some folders to another "
      L"folder to continue sync. | NotificationClickOpenRootFolder:"};
  Check(kNow);
  EXPECT_EQ(both, Take());
  Check(kNow + 30);
  EXPECT_EQ(Shown{}, Take());
  // 61 seconds are just past the 60 of the setting, and both alerts come back together.
  Check(kNow + 61);
  EXPECT_EQ(both, Take());
}

// The unreadable threshold falls back to 5, which the five retries reach, and the unreadable time
// holds nothing back. So the alert is shown, with one log line for each of the two texts.
TEST_F(OverLimitCheckerTest, ASettingThatIsNotANumberCountsAsAbsent) {
  prefs_->SetSetting(L"TimeoutRetries", std::wstring(L"x"));
  prefs_->SetSetting(L"TimeoutDisplayAfter", std::wstring(L"soon"));
  conditions_.timeoutRetries = 5;
  // The capture has to begin before the check, which is what reads the settings and logs them.
  ZEVTest::LogLines log;
  Check(kNow);
  EXPECT_EQ(Shown{kTimeout}, Take());
  EXPECT_EQ(1u, log.Containing("TimeoutRetries \"x\"").size());
  EXPECT_EQ(1u, log.Containing("TimeoutDisplayAfter \"soon\"").size());
  // The new time replaces the unreadable text, so the next check finds a number: one hour after
  // this alert.
  EXPECT_EQ(std::to_wstring(kNow + 3600), prefs_->GetStringSetting(L"TimeoutDisplayAfter", L""));
}

}  // namespace
