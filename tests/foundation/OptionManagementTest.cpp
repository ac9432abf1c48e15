// ctest-label: component
#include <gtest/gtest.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "OptionTestSupport.h"
#include "foundation/IPreferences.h"
#include "foundation/options/OptionManagement.h"
#include "foundation/options/PolicyOptionGetter.h"

namespace {

using OptionTest::FakeOptionServer;
using OptionTest::WaitFor;
using ZEV::OptionInformation;
using ZEV::OptionManagement;

// Always due; each Update hands over the next scripted batch of options
// (nothing once the script is used up) and is counted.
class ScriptedSource : public ZEV::OptionGetter {
 public:
  // The base gets no server because Update is overridden and never makes a call. Without the
  // sign-in exemption the tests that never sign in would get no updates from this source.
  ScriptedSource() : OptionGetter(nullptr, 0) { SetSignedInNotNeeded(); }
  void Push(std::vector<OptionInformation> batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(std::move(batch));
  }
  bool Update() override {
    std::vector<OptionInformation> batch;
    {
      // The lock covers only the script, which the test thread may extend while the refresh thread
      // takes from it. It is released before Store runs.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!script_.empty()) {
        batch = script_.front();
        script_.pop_front();
      }
    }
    for (const OptionInformation& option : batch) {
      Store(option);
    }
    // Counted after the batch is stored, so a test that sees the count knows the source has its
    // options. It does not yet know that OptionManagement has merged them, which is why tests also
    // wait for IsWaiting or for the value itself.
    ++updates;
    return true;
  }
  std::atomic<int> updates{0};

 protected:
  boost::shared_ptr<ZEV::OptionCall> MakeCall() override { return nullptr; }

 private:
  std::mutex mutex_;
  std::deque<std::vector<OptionInformation>> script_;
};

// Blocks inside its first Update until released, to hold the thread in a
// refresh.
class GatedSource : public ZEV::OptionGetter {
 public:
  GatedSource() : OptionGetter(nullptr, 0) { SetSignedInNotNeeded(); }
  bool Update() override {
    // A unique_lock is needed because the wait gives up the mutex while it blocks; otherwise
    // WaitUntilEntered and Release could never take it.
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    // The predicate also covers a Release that came first. The flag is never reset, so every later
    // Update passes straight through.
    changed_.wait(lock, [this] { return released_; });
    return true;
  }
  void WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 protected:
  boost::shared_ptr<ZEV::OptionCall> MakeCall() override { return nullptr; }

 private:
  std::mutex mutex_;
  // Carries both signals, entered and released, so each waiter checks its own flag after waking.
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

// The type of the last argument selects the constructor: an unsigned long long sets the value,
// while a bool, as used for kOptionHasPolicies below, sets the enabled flag. The typed parameter
// keeps a plain literal such as 1 from being ambiguous.
OptionInformation Limit(ZEV::OptionType type, unsigned long long value) {
  return OptionInformation(0, type, false, value);
}

// The tests expect link id 4 to arrive as kOptionLinkHelp. No other link is given, so the other
// link options keep their defaults.
const std::wstring kLinksAnswer =
    L"<systemLinksResponse><systemLinks><link><id>4</id><url>https://help.test/</url></link>"
    L"</systemLinks></systemLinksResponse>";
// All seven limits differ, so a value stored under the wrong option shows up: 3000 must come back
// for files in a folder and 2500 for folders in a folder.
const std::wstring kSettingsAnswer =
    L"<settingsResponse><workspaceLimits><maxFileNameLength>255</maxFileNameLength>"
    L"<maxFolderNameLength>200</maxFolderNameLength>"
    L"<maxNumOfItemsInFolder>5000</maxNumOfItemsInFolder>"
    L"<maxNumOfFilesInFolder>3000</maxNumOfFilesInFolder>"
    L"<maxNumOfFoldersInFolder>2500</maxNumOfFoldersInFolder></workspaceLimits>"
    L"<userLimits><maxFileSize>10</maxFileSize><maxStorage>20</maxStorage></userLimits>"
    L"</settingsResponse>";
// Item 39 has the value 1 and userOverwrite false, which the sign-in test expects to read as
// kOptionPolicy39 being both enabled and mandatory.
const std::wstring kPoliciesAnswer =
    L"<getPoliciesResponse><policies><policy><items><attributes><itemId>39</itemId>"
    L"<userOverwrite>false</userOverwrite><unit>bool</unit><value>1</value></attributes>"
    L"</items></policy></policies></getPoliciesResponse>";

// Only the presence of the policies element differs between the two users. The leading
// std::wstring is required, since bare wide literals cannot be joined with +.
std::wstring UsersAnswer(bool hasPolicies) {
  return std::wstring(L"<usersA2Response><user><upgradable>true</upgradable>") +
         (hasPolicies ? L"<policies><entry><key>39</key></entry></policies>" : L"") +
         L"</user></usersA2Response>";
}

// The policy answer is set even for a user without policies. The fake records a request whether or
// not it has an answer, so a count of 0 means that none was made.
boost::shared_ptr<FakeOptionServer> ServerWithAnswers(bool hasPolicies) {
  auto server = boost::make_shared<FakeOptionServer>();
  server->SetAnswer(OptionTest::kLinksPath, kLinksAnswer);
  server->SetAnswer(OptionTest::kUsersPath, UsersAnswer(hasPolicies));
  server->SetAnswer(OptionTest::kPoliciesPath, kPoliciesAnswer);
  server->SetAnswer(OptionTest::kSettingsPath, kSettingsAnswer);
  return server;
}

// The thread is never started, so nothing is fetched and each lookup has to fall back to the
// default record for its type.
TEST(OptionInformationTest, DefaultRecordsOfAbsentOptions) {
  const std::wstring site = ZEV::String::kWebSiteAddress;
  OptionManagement management(boost::make_shared<FakeOptionServer>());
  struct Case {
    int type;
    unsigned long long value;
    std::wstring text;
  };
  // Types are given as numbers to tie each default to the numeric value and not to an enumerator
  // name. Types 9 to 11 have non-zero limits, and 19 has its own path after the site address.
  const Case cases[] = {
      {0, 0, site},
      {5, 0, site},
      {6, 0, site},
      {7, 0, site},
      {9, 2000, site},
      {10, 1000, site},
      {11, 1000, site},
      {12, 0, site},
      {15, 0, site},
      {18, 0, site},
      {19, 0, site + L"/loginSSO"},
      {20, 0, site},
      {21, 0, site},
  };
  for (const Case& c : cases) {
    const OptionInformation option =
        management.GetOptionByType(static_cast<ZEV::OptionType>(c.type));
    EXPECT_EQ(option.GetOptionType(), c.type);
    EXPECT_EQ(option.GetValue(), c.value) << c.type;
    EXPECT_EQ(option.GetStringValue(), c.text) << c.type;
    EXPECT_FALSE(option.GetEnabled()) << c.type;
    EXPECT_FALSE(option.GetMandatory()) << c.type;
    EXPECT_EQ(option.GetID(), 0);
  }
  EXPECT_EQ(OptionInformation().GetStringValue(), site);
  // A text literal must not turn into the enabled flag.
  const OptionInformation link(3, ZEV::kOptionLinkHelp, false, L"https://h.test/");
  // A wide literal is a pointer, and C++ prefers converting a pointer to bool over building a
  // std::wstring. Without a constructor taking the pointer, the text would be lost and the flag
  // set.
  EXPECT_EQ(link.GetStringValue(), L"https://h.test/");
  EXPECT_FALSE(link.GetEnabled());
}

// The sense is inverted: the preference "0" turns the "off" option on, and a missing preference
// leaves it disabled. The changes show without a refresh, as the thread is never started.
TEST(OptionManagementTest, AutoUpdateOptionFollowsThePreference) {
  OptionManagement management(boost::make_shared<FakeOptionServer>());
  const auto prefs = ZEV::IPreferences::Instance();
  // The preferences are a shared instance, so a value left from elsewhere is removed before the
  // default is checked.
  prefs->DeleteSetting(ZEV::kAutoupdate);
  EXPECT_FALSE(management.GetOptionByType(ZEV::kOptionAutoUpdateOff).GetEnabled());
  ASSERT_TRUE(prefs->SetSetting(ZEV::kAutoupdate, L"0"));
  const OptionInformation option = management.GetOptionByType(ZEV::kOptionAutoUpdateOff);
  EXPECT_TRUE(option.GetEnabled());
  EXPECT_EQ(option.GetOptionType(), ZEV::kOptionAutoUpdateOff);
  prefs->DeleteSetting(ZEV::kAutoupdate);
  EXPECT_FALSE(management.GetOptionByType(ZEV::kOptionAutoUpdateOff).GetEnabled());
}

TEST(OptionManagementTest, SignedOutOnlyLinksAreFetchedAndSignInFetchesTheRestAtOnce) {
  const auto server = ServerWithAnswers(true);
  OptionManagement management(server);
  management.Start();
  // Waits for the value and not for the request, because the fake records a request before its
  // answer has been parsed and merged.
  ASSERT_TRUE(WaitFor([&] {
    return management.GetOptionByType(ZEV::kOptionLinkHelp).GetStringValue() ==
           L"https://help.test/";
  }));
  EXPECT_EQ(server->RequestedPaths(), std::vector<std::wstring>{OptionTest::kLinksPath});

  // The thread may already be in its hour-long wait, so signing in has to wake it for the next
  // check to succeed in time.
  management.SetSignedInState(true);
  // Settings are fetched last, so once their limit is visible the user and policy requests have
  // been recorded too.
  ASSERT_TRUE(WaitFor(
      [&] { return management.GetOptionByType(ZEV::kOptionMaxFilesInFolder).GetValue() == 3000; }));
  // The user record says the user has policies: the policy source fetches
  // in the same refresh; the links are not due again.
  const std::vector<std::wstring> expected = {OptionTest::kLinksPath, OptionTest::kUsersPath,
                                              OptionTest::kPoliciesPath, OptionTest::kSettingsPath};
  EXPECT_EQ(server->RequestedPaths(), expected);
  EXPECT_TRUE(management.GetOptionByType(ZEV::kOptionPolicy39).GetEnabled());
  EXPECT_TRUE(management.GetOptionByType(ZEV::kOptionPolicy39).GetMandatory());
  EXPECT_TRUE(management.GetOptionByType(ZEV::kOptionMayUpgrade).GetEnabled());
  EXPECT_TRUE(management.GetOptionByType(ZEV::kOptionHasPolicies).GetEnabled());
  EXPECT_EQ(management.GetOptionByType(ZEV::kOptionMaxFileSize).GetValue(), 10u);
  management.Stop();

  // Options stay readable after the thread ends.
  EXPECT_EQ(management.GetOptionByType(ZEV::kOptionMaxFoldersInFolder).GetValue(), 2500u);
  EXPECT_EQ(management.GetOptionByType(ZEV::kOptionLinkSSOLogin).GetStringValue(),
            std::wstring(ZEV::String::kWebSiteAddress) + L"/loginSSO");
}

TEST(OptionManagementTest, UserWithoutPoliciesGetsNoPolicyCall) {
  const auto server = ServerWithAnswers(false);
  OptionManagement management(server);
  // Signing in before Start makes the user and settings sources due in the very first refresh, so
  // no second one is needed.
  management.SetSignedInState(true);
  management.Start();
  ASSERT_TRUE(WaitFor([&] { return server->CountOf(OptionTest::kLinksPath) == 1; }));
  // The links are the first request of the refresh. Stop lets the refresh under way finish and
  // joins the thread, so the counts below are final.
  management.Stop();
  EXPECT_EQ(server->CountOf(OptionTest::kPoliciesPath), 0u);
  EXPECT_EQ(server->CountOf(OptionTest::kSettingsPath), 1u);
  EXPECT_FALSE(management.GetOptionByType(ZEV::kOptionPolicy39).GetEnabled());
}

TEST(OptionManagementTest, StopWhileTheThreadWaitsReturnsWithinASecond) {
  const auto server = ServerWithAnswers(false);
  OptionManagement management(server);
  management.Start();
  ASSERT_TRUE(WaitFor([&] { return server->CountOf(OptionTest::kLinksPath) == 1; }));
  // The request is counted while the refresh is still running; only this second wait ensures that
  // Stop meets a parked thread.
  ASSERT_TRUE(WaitFor([&] { return management.IsWaiting(); }));  // into its hour-long wait
  const auto start = std::chrono::steady_clock::now();
  management.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(management.IsRunning());
  management.Stop();  // harmless
}

TEST(OptionManagementTest, NoWakeUpIsLostAroundTheWait) {
  // Stop at every stage of the loop: right after Start, during and right
  // after the first refresh. A lost wake-up would hang Stop for an hour.
  for (int round = 0; round < 100; ++round) {
    const auto source = boost::make_shared<ScriptedSource>();
    // The second argument is the source that kOptionHasPolicies switches on and off; null means
    // there is none.
    OptionManagement management({source}, nullptr);
    management.Start();
    // Odd rounds stop just after the first update is counted, even rounds straight after Start,
    // perhaps before the thread has run at all.
    if (round % 2 == 1) {
      ASSERT_TRUE(WaitFor([&] { return source->updates.load() >= 1; }));
    }
    const auto start = std::chrono::steady_clock::now();
    management.Stop();
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << round;
  }
}

TEST(OptionManagementTest, StopDuringARefreshEndsRightAfterIt) {
  // The wake-up of Stop arrives before the thread starts to wait.
  const auto source = boost::make_shared<GatedSource>();
  OptionManagement management({source}, nullptr);
  management.Start();
  source->WaitUntilEntered();
  std::atomic<bool> stopped{false};
  // Stop blocks until the refresh ends, and the refresh ends only when this thread calls Release,
  // so Stop needs a thread of its own.
  std::thread stopper([&] {
    management.Stop();
    stopped = true;
  });
  // Stop clears the running state before it joins, so this turns false while the thread is still
  // held in Update.
  ASSERT_TRUE(WaitFor([&] { return !management.IsRunning(); }));
  // Nobody is waiting yet, so the wake-up must be remembered. Releasing the source only now
  // ensures that the thread meets a wake-up that is already pending.
  ASSERT_TRUE(WaitFor([&] { return management.IsWakePending(); }));
  source->Release();
  const bool stoppedInTime = WaitFor([&] { return stopped.load(); }, std::chrono::seconds(1));
  if (!stoppedInTime) {
    management.ForceUpdate();  // let the thread end so that the test can fail cleanly
  }
  // The stopper uses management and stopped by reference, so it must end before they go out of
  // scope.
  stopper.join();
  EXPECT_TRUE(stoppedInTime);
}

TEST(OptionManagementTest, ForcedUpdateRefreshesAtOnce) {
  const auto source = boost::make_shared<ScriptedSource>();
  source->Push({Limit(ZEV::kOptionMaxFileSize, 1)});
  source->Push({Limit(ZEV::kOptionMaxFileSize, 2)});
  OptionManagement management({source}, nullptr);
  management.Start();
  ASSERT_TRUE(WaitFor([&] { return source->updates.load() == 1; }));
  // Parked in the wait, the thread cannot refresh again before a wake-up.
  ASSERT_TRUE(WaitFor([&] { return management.IsWaiting(); }));
  EXPECT_EQ(source->updates.load(), 1) << "the thread waits for its hour";
  EXPECT_EQ(management.GetOptionByType(ZEV::kOptionMaxFileSize).GetValue(), 1u);

  management.ForceUpdate();
  ASSERT_TRUE(WaitFor([&] { return source->updates.load() == 2; }, std::chrono::seconds(2)));
  // The count rises before the merge, so the new value may become visible slightly later and needs
  // its own wait.
  ASSERT_TRUE(WaitFor(
      [&] { return management.GetOptionByType(ZEV::kOptionMaxFileSize).GetValue() == 2u; }));
}

// First refresh: size 1 beats the later source's 99, storage is 10, files 7. Second refresh: only
// storage comes, as 11, so size stays 1 and files stay 7.
TEST(OptionManagementTest, MergeKeepsTheEarlierSourceAndOlderValues) {
  const auto first = boost::make_shared<ScriptedSource>();
  const auto second = boost::make_shared<ScriptedSource>();
  first->Push({Limit(ZEV::kOptionMaxFileSize, 1), Limit(ZEV::kOptionMaxStorage, 10)});
  second->Push({Limit(ZEV::kOptionMaxFileSize, 99), Limit(ZEV::kOptionMaxFilesInFolder, 7)});
  first->Push({Limit(ZEV::kOptionMaxStorage, 11)});
  OptionManagement management({first, second}, nullptr);
  management.Start();
  ASSERT_TRUE(WaitFor([&] { return second->updates.load() == 1; }));
  // This may arrive before the thread is parked; the pending wake-up then starts the next refresh.
  management.ForceUpdate();
  ASSERT_TRUE(WaitFor(
      [&] { return management.GetOptionByType(ZEV::kOptionMaxStorage).GetValue() == 11u; }));
  management.Stop();
  EXPECT_EQ(management.GetOptionByType(ZEV::kOptionMaxFileSize).GetValue(), 1u)
      << "the earlier source keeps a type both bring, and it is not forgotten later";
  EXPECT_EQ(management.GetOptionByType(ZEV::kOptionMaxFilesInFolder).GetValue(), 7u);
}

// The flags source stands first, so its flag takes effect before the policy source has its turn in
// the same refresh. Refresh 1 turns policies on and makes one request; refresh 2 turns them off;
// refresh 3 brings no new flag and they stay off, leaving the total at 1.
TEST(OptionManagementTest, HasPoliciesSwitchesThePolicySourceBothWays) {
  const auto server = ServerWithAnswers(true);
  const auto flags = boost::make_shared<ScriptedSource>();
  const auto policies = boost::make_shared<ZEV::PolicyOptionGetter>(server, 0);
  // Set directly on the source, because this test never signs in through OptionManagement.
  policies->SetSignedInState(true);
  flags->Push({OptionInformation(0, ZEV::kOptionHasPolicies, false, true)});
  flags->Push({OptionInformation(0, ZEV::kOptionHasPolicies, false, false)});
  OptionManagement management({flags, policies}, policies);
  management.Start();
  ASSERT_TRUE(WaitFor([&] { return flags->updates.load() == 1; }));
  ASSERT_TRUE(WaitFor([&] { return server->CountOf(OptionTest::kPoliciesPath) == 1; }));
  management.ForceUpdate();
  // Seeing the second update first keeps the two forced updates apart; requested together, they
  // could end in a single refresh.
  ASSERT_TRUE(WaitFor([&] { return flags->updates.load() == 2; }));
  management.ForceUpdate();
  ASSERT_TRUE(WaitFor([&] { return flags->updates.load() == 3; }));
  // The third count is reached before the policy source has its turn, so the thread is joined
  // before the requests are counted.
  management.Stop();
  EXPECT_EQ(server->CountOf(OptionTest::kPoliciesPath), 1u);
}

TEST(OptionManagementTest, RestartsAfterStopAndTheDestructorStopsARunningThread) {
  const auto source = boost::make_shared<ScriptedSource>();
  {
    OptionManagement management({source}, nullptr);
    management.Start();
    management.Start();  // no second thread
    ASSERT_TRUE(WaitFor([&] { return source->updates.load() == 1; }));
    management.Stop();
    management.Start();
    EXPECT_TRUE(management.IsRunning());
    ASSERT_TRUE(WaitFor([&] { return source->updates.load() == 2; }));
    // With the thread parked, the destructor has to wake it from the hour-long wait and not merely
    // catch it between steps.
    ASSERT_TRUE(WaitFor([&] { return management.IsWaiting(); }));
  }
  // The destructor joined the thread, so no refresh can follow: the count is
  // final here.
  EXPECT_EQ(source->updates.load(), 2);
}

}  // namespace
