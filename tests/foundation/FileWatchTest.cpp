// ctest-label: component
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "foundation/FileChangeListenerList.h"
#include "foundation/TextUtils.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

class CountingListener : public ZEV::IFileHierarchyChangeListener {
 public:
  void FilesChanged() override {
    mLast.store(Clock::now().time_since_epoch().count());
    ++mCalls;
    if (mThrow) {
      throw std::runtime_error("listener failure");
    }
  }
  int Calls() const { return mCalls.load(); }
  Clock::time_point LastCall() const { return Clock::time_point(Clock::duration(mLast.load())); }
  void ThrowOnEachCall() { mThrow = true; }

 private:
  std::atomic<int> mCalls{0};
  std::atomic<Clock::duration::rep> mLast{0};
  std::atomic<bool> mThrow{false};
};

using ZEVTest::WaitFor;

void Touch(const std::string& path) { std::ofstream(path, std::ios::app) << "x"; }

// A watched workspace root in a temporary folder.
class FileWatchTest : public ::testing::Test {
 protected:
  FileWatchTest() : root(dir.Sub("Tarnwick")) { std::filesystem::create_directory(root); }

  std::unique_ptr<ZEV::FileChangeListenerList> StartWatching(CountingListener& listener) {
    auto list = std::make_unique<ZEV::FileChangeListenerList>(ZEV::UTF8ToWide(root));
    list->AddFileChangeListener(&listener);
    EXPECT_TRUE(WaitFor([&] { return list->IsWatching(); }));
    return list;
  }

  // Waits until the listener has been quiet for longer than the latency. A
  // report that never comes shows only as time passes without it, so this
  // waits out time; each wait that saw a report starts another.
  static void WaitUntilQuiet(const CountingListener& listener) {
    int seen = -1;
    while (seen != listener.Calls()) {
      seen = listener.Calls();
      std::this_thread::sleep_for(seconds(3));
    }
  }

  ZEVTest::TempDir dir;
  std::string root;
};

TEST_F(FileWatchTest, AFileInANewFolderTwoLevelsDownIsReportedOnceAfterTheLatency) {
  CountingListener listener;
  auto list = StartWatching(listener);

  std::filesystem::create_directories(root + "/new/inner");
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() == 1; }));
  WaitUntilQuiet(listener);
  ASSERT_EQ(1, listener.Calls());

  // The folders came after the watch started: only their own watches can
  // see this file.
  const Clock::time_point touched = Clock::now();
  Touch(root + "/new/inner/file.txt");
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() == 2; }));
  EXPECT_GE(listener.LastCall() - touched, milliseconds(1900));
  WaitUntilQuiet(listener);
  EXPECT_EQ(2, listener.Calls());
}

// The first pass of a starting agent can end before its watch is in place; a change made in that
// gap must still start a pass rather than wait for the retry timer.
TEST_F(FileWatchTest, AChangeMadeBeforeTheWatchIsInPlaceIsReportedOnceItIs) {
  CountingListener listener;
  auto list = std::make_unique<ZEV::FileChangeListenerList>(ZEV::UTF8ToWide(root));
  list->AddFileChangeListener(&listener);
  ASSERT_FALSE(list->IsWatching());  // still in the pause before the watch
  Touch(root + "/early");
  ASSERT_TRUE(WaitFor([&] { return list->IsWatching(); }));
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() == 1; }));
  WaitUntilQuiet(listener);
  EXPECT_EQ(1, listener.Calls());
}

TEST_F(FileWatchTest, ABurstOfChangesIsReportedABoundedNumberOfTimes) {
  CountingListener listener;
  auto list = StartWatching(listener);

  const Clock::time_point start = Clock::now();
  std::filesystem::create_directory(root + "/burst");
  for (int i = 0; i < 1000; ++i) {
    Touch(root + "/burst/file" + std::to_string(i % 100));
    if (i % 250 == 0) {
      std::filesystem::create_directory(root + "/burst/sub" + std::to_string(i));
    }
  }
  const auto burst = Clock::now() - start;
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() > 0; }));
  WaitUntilQuiet(listener);
  // One report per latency period of the burst, plus one for the tail.
  const int bound = static_cast<int>(burst / milliseconds(2000)) + 2;
  EXPECT_GE(listener.Calls(), 1);
  EXPECT_LE(listener.Calls(), bound);
}

TEST_F(FileWatchTest, StoppingReturnsPromptlyWhileWatchingAndDuringThePause) {
  {
    CountingListener listener;
    auto list = StartWatching(listener);
    const Clock::time_point start = Clock::now();
    list.reset();
    EXPECT_LT(Clock::now() - start, seconds(1));
  }
  {
    CountingListener listener;
    auto list = std::make_unique<ZEV::FileChangeListenerList>(ZEV::UTF8ToWide(root));
    list->AddFileChangeListener(&listener);
    const Clock::time_point start = Clock::now();
    list.reset();  // still in the one-second pause before the watch
    EXPECT_LT(Clock::now() - start, seconds(1));
  }
}

std::set<std::string> Tasks() {
  std::set<std::string> tasks;
  DIR* dir = opendir("/proc/self/task");
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') {
      tasks.insert(entry->d_name);
    }
  }
  closedir(dir);
  return tasks;
}

// utime + stime of a thread, in clock ticks.
long CpuTicks(const std::string& tid) {
  std::ifstream in("/proc/self/task/" + tid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) {
      utime = std::stol(field);
    } else if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST_F(FileWatchTest, AnIdleWatchUsesNoCpu) {
  const std::set<std::string> before = Tasks();
  CountingListener listener;
  auto list = StartWatching(listener);
  std::set<std::string> added;
  for (const std::string& tid : Tasks()) {
    if (before.count(tid) == 0) {
      added.insert(tid);
    }
  }
  ASSERT_EQ(1u, added.size());
  const std::string watcher = *added.begin();

  const long start = CpuTicks(watcher);
  std::this_thread::sleep_for(seconds(1));
  const long used = CpuTicks(watcher) - start;
  // A thread that spins uses about a whole second (sysconf(_SC_CLK_TCK)
  // ticks); a thread asleep in poll() uses none.
  EXPECT_LE(used, sysconf(_SC_CLK_TCK) / 10);
}

TEST_F(FileWatchTest, AFailingListenerIsLoggedAndNeitherStopsTheOthersNorHoldsTheList) {
  ZEVTest::LogLines log;
  CountingListener failing;
  failing.ThrowOnEachCall();
  CountingListener healthy;
  auto list = StartWatching(failing);
  list->AddFileChangeListener(&healthy);

  Touch(root + "/one");
  ASSERT_TRUE(WaitFor([&] { return healthy.Calls() == 1; }));
  EXPECT_EQ(1, failing.Calls());
  EXPECT_EQ(1u, log.Containing("Exception in file change listener: std::runtime_error").size());

  // The list's mutex is free again, and the watch goes on.
  list->RemoveFileChangeListener(&failing);
  Touch(root + "/two");
  ASSERT_TRUE(WaitFor([&] { return healthy.Calls() == 2; }));
  EXPECT_EQ(1, failing.Calls());
  EXPECT_TRUE(list->IsWatching());
}

TEST_F(FileWatchTest, ARemovedListenerIsNotCalledAgainAndOneAddedTwiceIsCalledTwice) {
  CountingListener removed;
  CountingListener twice;
  auto list = StartWatching(removed);
  list->AddFileChangeListener(&twice);
  list->AddFileChangeListener(&twice);
  list->RemoveFileChangeListener(&removed);

  Touch(root + "/file");
  ASSERT_TRUE(WaitFor([&] { return twice.Calls() == 2; }));
  EXPECT_EQ(0, removed.Calls());
}

TEST_F(FileWatchTest, ALostRootIsWatchedAgainOnceItIsBack) {
  ZEVTest::LogLines log;
  CountingListener listener;
  auto list = StartWatching(listener);

  std::filesystem::rename(root, dir.Sub("away"));
  ASSERT_TRUE(WaitFor([&] { return !list->IsWatching(); }));
  EXPECT_TRUE(WaitFor([&] {
    return !log.Containing(
                   "Unhandled exception in void ZEV::FileEventListenerThread::ExecuteThread()")
                .empty();
  }));

  const int whileLost = listener.Calls();
  std::filesystem::create_directory(root);
  ASSERT_TRUE(WaitFor([&] { return list->IsWatching(); }));
  // The new watch first tells of the root: what changed while it was lost is unknown.
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() > whileLost; }));
  const int before = listener.Calls();
  int i = 0;
  ASSERT_TRUE(WaitFor([&] {
    Touch(root + "/after" + std::to_string(i++ % 3));
    return listener.Calls() > before;
  }));
}

TEST_F(FileWatchTest, TheChangedFoldersAreTakenAndALostWatchOpensANewEpoch) {
  std::filesystem::create_directories(root + "/a");
  std::filesystem::create_directories(root + "/b");
  CountingListener listener;
  auto list = StartWatching(listener);
  // The watch's first report, of the root.
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() >= 1; }));
  const ZEV::WatchedChanges::Snapshot first = list->TakeChanges();
  EXPECT_TRUE(first.watching);

  const int before = listener.Calls();
  Touch(root + "/a/file");
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() > before; }));
  const ZEV::WatchedChanges::Snapshot second = list->TakeChanges();
  EXPECT_TRUE(second.watching);
  EXPECT_EQ(first.epoch, second.epoch);
  EXPECT_EQ((std::unordered_set<std::wstring>{ZEV::UTF8ToWide(root + "/a")}), second.folders);

  // Whatever happens while no watch is in place is unknown: a new epoch.
  std::filesystem::rename(root, dir.Sub("away"));
  EXPECT_TRUE(WaitFor([&] {
    const ZEV::WatchedChanges::Snapshot lost = list->TakeChanges();
    return !lost.watching && lost.epoch != first.epoch;
  }));
}

TEST_F(FileWatchTest, AMissingRootWritesAFewLinesNotOneEveryRetry) {
  CountingListener listener;
  auto list = StartWatching(listener);
  ZEVTest::LogLines log;

  std::filesystem::rename(root, dir.Sub("away"));
  ASSERT_TRUE(WaitFor([&] { return !list->IsWatching(); }));
  // The watch is retried every second meanwhile.
  std::this_thread::sleep_for(seconds(10));
  std::filesystem::create_directory(root);
  ASSERT_TRUE(WaitFor([&] { return list->IsWatching(); }));
  const std::string back = "Watching " + root + " again after ";
  ASSERT_TRUE(WaitFor([&] { return !log.Containing(back).empty(); }));

  const std::vector<std::string> lines = log.Lines();
  std::string all;
  for (const std::string& line : lines) {
    all += line + "\n";
  }
  EXPECT_GE(lines.size(), 2u) << all;
  EXPECT_LE(lines.size(), 3u) << all;
  EXPECT_EQ(1u,
            log.Containing("Unhandled exception in void "
                           "ZEV::FileEventListenerThread::ExecuteThread(): FILENOTFOUNDEXCEPTION")
                .size())
      << all;
  // The line that ends the state counts the retries that failed.
  const std::string line = log.Containing(back).front();
  const unsigned long retries = std::stoul(line.substr(line.find(back) + back.size()));
  EXPECT_GE(retries, 3u) << line;
  EXPECT_LE(retries, 11u) << line;

  const int before = listener.Calls();
  Touch(root + "/after");
  ASSERT_TRUE(WaitFor([&] { return listener.Calls() > before; }));
}

}  // namespace
