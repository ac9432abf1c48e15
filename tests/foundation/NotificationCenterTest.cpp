/*
 * Checks the delivery of named notifications to observers. Post calls the observers of exactly
 * that name one after another on the posting thread, and a failing observer does not stop the
 * next. AddObserver returns the ID that RemoveObserver needs, and removal takes care of calls that
 * are still running. The last test goes through the process-wide centre, the others through
 * centres of their own.
 */
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/StNotificationSenderBridge.h"
#include "support/LogLines.h"

namespace {

using ZEV::Notification;
using ZEV::NotificationCenter;

Notification Make(const std::wstring& name, const std::wstring& path) {
  Notification notification;
  notification.name = name;
  notification.userInfo[L"FilePath"] = path;
  return notification;
}

TEST(NotificationCenterTest, ObserversOfTheNameRunInOrderOnThePostingThread) {
  NotificationCenter center;
  std::vector<std::string> calls;
  std::thread::id postingThread;
  center.AddObserver(L"Synced", [&](const Notification& n) {
    // The path is narrowed character by character, which works because the test text is ASCII.
    calls.push_back("first " + std::string(n.userInfo.at(L"FilePath").begin(),
                                           n.userInfo.at(L"FilePath").end()));
    postingThread = std::this_thread::get_id();
  });
  center.AddObserver(L"Other", [&](const Notification&) { calls.push_back("other"); });
  center.AddObserver(L"Synced", [&](const Notification&) { calls.push_back("second"); });

  std::thread poster([&] { center.Post(Make(L"Synced", L"A/b.txt")); });
  // Read before the join, since a joined thread object no longer carries its ID.
  const std::thread::id posterID = poster.get_id();
  poster.join();

  EXPECT_EQ((std::vector<std::string>{"first A/b.txt", "second"}), calls);
  EXPECT_EQ(posterID, postingThread);
}

TEST(NotificationCenterTest, EmptyNameAndUnobservedNamesReachNobody) {
  NotificationCenter center;
  int calls = 0;
  // Registered under the empty name, yet the post with an empty name below does not reach it.
  center.AddObserver(L"", [&](const Notification&) { ++calls; });
  center.AddObserver(L"Synced", [&](const Notification&) { ++calls; });
  center.Post(Make(L"", L"x"));
  center.Post(Make(L"Unsynced", L"x"));
  center.Post(Make(L"synced", L"x"));  // names compare exactly
  EXPECT_EQ(0, calls);
}

TEST(NotificationCenterTest, FailingObserverIsLoggedAndTheNextStillRuns) {
  ZEVTest::LogLines log;
  NotificationCenter center;
  bool secondRan = false;
  center.AddObserver(L"Synced",
                     [](const Notification&) { throw std::runtime_error("observer broke"); });
  center.AddObserver(L"Synced", [&](const Notification&) { secondRan = true; });
  // The exception must stay inside Post: the poster has no part in an observer's failure.
  EXPECT_NO_THROW(center.Post(Make(L"Synced", L"a")));
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(1u, log.Containing("observer broke").size());
}

TEST(NotificationCenterTest, RemovedObserverIsNotCalledAgain) {
  NotificationCenter center;
  int calls = 0;
  const auto id = center.AddObserver(L"Synced", [&](const Notification&) { ++calls; });
  center.Post(Make(L"Synced", L"a"));
  center.RemoveObserver(id);
  center.RemoveObserver(id);      // a second removal is ignored
  center.RemoveObserver(999999);  // so is an unknown ID
  center.Post(Make(L"Synced", L"a"));
  EXPECT_EQ(1, calls);
}

TEST(NotificationCenterTest, ObserverMayRemoveItselfAndPostAgain) {
  NotificationCenter center;
  std::vector<std::wstring> seen;
  // Declared ahead of the lambda, which captures it by reference and reads the ID assigned once
  // AddObserver has returned.
  NotificationCenter::ObserverID self = 0;
  self = center.AddObserver(L"Synced", [&](const Notification& n) {
    seen.push_back(n.userInfo.at(L"FilePath"));
    center.RemoveObserver(self);              // must not wait for its own call
    center.Post(Make(L"Synced", L"nested"));  // nor hold the centre while running
  });
  // The observer is gone by the time it posts "nested", so only "outer" is recorded. If removal
  // waited for the call it is made from, or the centre stayed locked during calls, this would
  // hang.
  center.Post(Make(L"Synced", L"outer"));
  EXPECT_EQ((std::vector<std::wstring>{L"outer"}), seen);
}

// Removal from another thread waits for a call in progress, so an owner may
// destroy what its observer uses as soon as RemoveObserver returns.
TEST(NotificationCenterTest, RemovalWaitsForACallRunningOnAnotherThread) {
  NotificationCenter center;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Set as the observer's last step, so finding it true after the removal means that the call had
  // ended.
  bool finished = false;
  const auto id = center.AddObserver(L"Synced", [&](const Notification&) {
    entered.set_value();
    released.wait();
    finished = true;
  });
  std::thread poster([&] { center.Post(Make(L"Synced", L"a")); });
  // The removal starts once the observer is inside its call. Earlier, it could win the race and
  // the observer would not run.
  entered.get_future().wait();

  // Runs on a thread of its own, because this thread still has to release the observer; a direct
  // call here would wait for ever.
  std::future<void> removal = std::async(std::launch::async, [&] { center.RemoveObserver(id); });
  // The removal cannot finish while the observer runs; let the observer go.
  release.set_value();
  removal.get();
  EXPECT_TRUE(finished);
  poster.join();
}

TEST(NotificationCenterTest, BridgePostsOnTheDefaultCentreWithOneEntry) {
  std::vector<Notification> seen;
  auto& center = NotificationCenter::Default();
  const auto id =
      center.AddObserver(L"ZEVFileSynced", [&](const Notification& n) { seen.push_back(n); });
  StNotificationSenderBridge(L"ZEVFileSynced", L"FilePath", L"Docs/a.txt");
  StNotificationSenderBridge(L"", L"FilePath", L"Docs/a.txt");
  // The default centre outlives this test, while the observer refers to the local vector, so it
  // has to be removed before the function ends.
  center.RemoveObserver(id);
  // The post with an empty name reached nobody, which leaves one entry. ASSERT protects the
  // indexing below.
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(L"ZEVFileSynced", seen[0].name);
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"FilePath", L"Docs/a.txt"}}), seen[0].userInfo);
}

}  // namespace
